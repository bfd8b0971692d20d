' Shows the average of three numbers.
Module Average
    Sub Main()
        Dim values() As Double = {2.5, 4.0, 7.5}
        Dim total As Double = 0
        For Each v As Double In values
            total = total + v
        Next
        Console.WriteLine("Average: " & (total / values.Length))
    End Sub
End Module
