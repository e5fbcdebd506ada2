#pragma once
// Xerces-C on its own, the bench's second peer: the same load-and-save DOM parser with the same
// settings as the legacy layer (security manager, no external DTD or entity, no schema hints,
// full schema checking, the grammar cached before the parse, datatype normalisation), but with
// Xerces' own memory manager and DOM heap defaults and nothing of the layer around it. It parses
// and validates one document, releases it and returns 0 when the document was valid.
int RunXercesAlone(const char* document, const char* schema);
