# Prints a small multiplication table.
for {set i 1} {$i <= 3} {incr i} {
    set row ""
    for {set j 1} {$j <= 3} {incr j} {
        append row [format "%4d" [expr {$i * $j}]]
    }
    puts $row
}
