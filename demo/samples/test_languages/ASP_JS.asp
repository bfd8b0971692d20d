<%@ Language="JScript" %>
<html>
<body>
<%
  // Greets the visitor by the hour of the day.
  var hour = new Date().getHours();
  var greeting = hour < 12 ? "Good morning" : "Good afternoon";
  Response.Write("<p>" + greeting + "</p>");
%>
</body>
</html>
