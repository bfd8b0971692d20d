<html>
<body>
<?php
// Shows today's date and a small table of squares.
echo "<p>Today is " . date("Y-m-d") . "</p>\n";
echo "<table>\n";
for ($i = 1; $i <= 3; $i++) {
    echo "<tr><td>$i</td><td>" . ($i * $i) . "</td></tr>\n";
}
echo "</table>\n";
?>
</body>
</html>
