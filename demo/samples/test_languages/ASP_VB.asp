<%@ Language="VBScript" %>
<html>
<body>
<%
  ' Lists the first five squares.
  Dim i
  For i = 1 To 5
    Response.Write "<p>" & i & " squared is " & (i * i) & "</p>"
  Next
%>
</body>
</html>
