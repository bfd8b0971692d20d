#!/usr/bin/perl
use strict;
use warnings;

# Prints each line of the input with its number.
my $n = 0;
while (my $line = <STDIN>) {
    $n++;
    printf "%4d %s", $n, $line;
}
