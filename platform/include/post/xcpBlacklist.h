#pragma once
// The POST support library's blacklist lines: one parsed line and the parser.
//
// A line is blank, a comment (its first non-blank character is '#'), or a keyword followed by
// one or more components, each a dotted run of up to five decimal indices, separated by blanks.
// What follows the components is the line's comment: everything after two tabs, kept exactly,
// or else a '#' and the rest of the line after blanks.

#ifdef __cplusplus
extern "C" {
#endif

// Token types: the keyword a line begins with.
enum {
  XCP_BL_EXP = 0,
  XCP_BL_SLOT = 1,
  XCP_BL_PORT = 2,
  XCP_BL_PORTPAIR = 3,
  XCP_BL_ABUS = 4,
  XCP_BL_DBUS = 5,
  XCP_BL_RBUS = 6,
  XCP_BL_CPLANE = 7,
  XCP_BL_MEMBRD = 8,
  XCP_BL_MEMPORT = 9,
  XCP_BL_PMBANK = 10,
  XCP_BL_LMBANK = 11,
  XCP_BL_IOBUS = 12,
  XCP_BL_IOADAPT = 13,
  XCP_BL_LINK = 14,
  XCP_BL_EXP_ABUS = 15,
  XCP_BL_EXP_DBUS = 16,
  XCP_BL_EXP_RBUS = 17,
  XCP_BL_CORE = 18,
  XCP_BL_TOKEN_COUNT = 19,
};

enum {
  XCP_BL_MAX_COMPONENTS = 50,
  XCP_BL_MAX_INDICES = 5,
  XCP_BL_COMMENT_SIZE = 516,  // including the terminating zero
};

// Why a line was refused (0 is success).
enum {
  XCP_BL_ERR_NO_LINE = 1,         // line is null
  XCP_BL_ERR_KEYWORD = 2,         // unknown keyword
  XCP_BL_ERR_NUMBER = 3,          // an index that is no decimal number or does not fit an int
  XCP_BL_ERR_COMPONENTS = 4,      // a keyword without components, or more than 50
  XCP_BL_ERR_INDICES = 5,         // more than five indices, or components of unequal lengths
  XCP_BL_ERR_COMMENT_LENGTH = 6,  // comment longer than 515 characters
  XCP_BL_ERR_NEWLINE = 7,         // a newline before the end of the line
};

typedef struct {
  char* line;    // the text to parse; one line, its final newline optional
  int toktype;   // XCP_BL_*; 0 for a line without components
  int ncomps;    // 0 for a blank or comment line
  int nindices;  // indices of each component; 0 for a line without components
  int comps[XCP_BL_MAX_COMPONENTS][XCP_BL_MAX_INDICES];
  char comment[XCP_BL_COMMENT_SIZE];  // zero-terminated; empty when the line has none
} xcp_parse_blacklist_t;

// Parses entry->line into the other members of entry (all of them rewritten, also on failure).
// 0, or an XCP_BL_ERR_* value.
int xcp_parse_blacklist_line(xcp_parse_blacklist_t* entry);

#ifdef __cplusplus
}
#endif
