#pragma once
// Domain identifiers: what a user typed to name one of the 18 domains, a letter A to R (either
// case) or the tag an administrator gave the domain, turned into the domain number 0 to 17.

#include <string>

// 0 with *id set to the domain number; -1 after a log line otherwise, with *id left at 18 (no
// domain) when id is not null. A text of more than one character is a tag.
extern "C" int DomainID(const char* text, int* id);

// The domain whose tag equals `tag` (exactly, case-sensitive), asked of domains 0 to 17 in
// order: 0 with *id set, or -1 after a log line (no domain holds the tag, a domain's service
// does not answer, a client cannot be made). Used by DomainID; id must not be null.
int getIDWithTag(std::string& tag, int* id);
