// The printf conversions of translated formats, compared between an English
// text and its translation: a translation must convert the same arguments
// the same way (in any order, through positional conversions) so that
// xlat_sprintf formats it with the English text's arguments.
#pragma once
#include <string>
#include <vector>

// The conversions of a format, by argument index ("d", "5d", "s"), from
// ordinary conversions in their order and positional ones ("%1!s!") after
// them; an index that no conversion uses stays empty. False with a reason for a
// format that xlat_sprintf would refuse.
bool xlatConversions(const char* fmt, std::vector<std::string>& byArg, std::string& error);
// Empty when text converts the same arguments the same way as key;
// otherwise what differs.
std::string xlatConversionMismatch(const char* key, const char* text);
