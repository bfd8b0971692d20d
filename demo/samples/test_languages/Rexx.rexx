/* Rexx: the sum of the numbers from 1 to 10 */
total = 0
do i = 1 to 10
  total = total + i
end
say 'The sum is' total
exit 0
