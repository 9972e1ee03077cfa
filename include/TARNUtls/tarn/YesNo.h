#pragma once
// Asks the person at the terminal a question until the answer is yes or no. The accepted words
// are the translated "yes" and "no" and the untranslated "y" and "n", in any case; end of input
// counts as no.

void yesNo(const char* question, bool& answer);
