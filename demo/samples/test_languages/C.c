/*
 * Counts words on standard input; a word starts at each character other than space, tab or newline
 * that follows one of these or begins the input.
 */
#include <stdio.h>

/* Counts the words of standard input. */
int main(void)
{
    int c, words = 0, inWord = 0;
    while ((c = getchar()) != EOF) {
        if (c == ' ' || c == '\n' || c == '\t')
            inWord = 0;
        else if (!inWord) {
            inWord = 1;
            ++words;
        }
    }
    printf("%d words\n", words);
    return 0;
}
