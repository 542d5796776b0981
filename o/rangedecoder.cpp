/*
 * Turns a text such as "5-3,8" into sections and steps through their numbers one at a time. set
 * parses the text and already moves to the first number; getNext moves on, and valid tells whether
 * current holds a number. For this text current becomes 3, 4, 5 and 8, then valid drops to 0.
 */
#include "o/rangedecoder.h"

#include <string.h>
#include "o/ParseAny.h"
#include "o/regexp.h"
#include "o/zassert.h"

// Longest part of an item that is looked at for numbers.
static const int ITEM_LENGTH = 80;

RangeDecoder::RangeDecoder() : valid(0), current(0), section(0), numSections(0)
{
    memset(sections, 0, sizeof sections);
}

void RangeDecoder::set(const char* text)
{
    valid = 0;
    section = 0;
    numSections = 0;
    current = 0;
    if (text) {
        RegEx itemPattern("([^,]+)");
        RegEx rangePattern("([0-9]+)-([0-9]+)");
        RegEx numberPattern("[0-9]+");
        const char* end = text + strlen(text);
        const char* pos = text;
        while (pos < end && itemPattern.test(pos)) {
            int at = itemPattern.getRealPos(1);
            if (at < 0) break;
            const char* run = pos + at;
            char item[ITEM_LENGTH + 1];
            itemPattern.get(1, item, ITEM_LENGTH, 0);
            char number[ITEM_LENGTH + 1];
            bool found = true;
            RangeSection s;
            // Tested before the single number, because a range also contains digits and would
            // otherwise be taken for one number.
            if (rangePattern.test(item)) {
                s.low = parseIntClamped(rangePattern.get(1, number, ITEM_LENGTH, 0));
                s.high = parseIntClamped(rangePattern.get(2, number, ITEM_LENGTH, 0));
            } else if (numberPattern.test(item)) {
                s.low = s.high = parseIntClamped(numberPattern.get(0, number, ITEM_LENGTH, 0));
            } else {
                found = false;
            }
            if (found) {
                if (s.high < s.low) {
                    int t = s.low;
                    s.low = s.high;
                    s.high = t;
                }
                // At most MAX_SECTIONS - 1 sections are kept; one that fills the last slot is
                // dropped again below.
                sections[numSections++] = s;
                ZASSERT(numSections < MAX_SECTIONS);
                if (numSections >= MAX_SECTIONS) {
                    // No room for it: the sections read so far stand, the
                    // rest of the text is not read.
                    numSections = MAX_SECTIONS - 1;
                    break;
                }
            }
            // On past the whole item (even where only its start was looked
            // at) and the comma after it.
            pos = run + strcspn(run, ",");
            if (*pos == ',') pos++;
        }
    }
    // One below the first number, because getNext adds one before it reports.
    if (numSections > 0) current = sections[0].low - 1;
    getNext();
}

void RangeDecoder::getNext()
{
    for (;;) {
        valid = 0;
        if (section >= numSections) return;
        // Sections are not merged or sorted: "1-3,2" gives 1, 2, 3, 2. Past the last section,
        // further calls leave valid at 0 and current unchanged.
        if (sections[section].high <= current) {
            section++;
            if (section < numSections) current = sections[section].low - 1;
            continue;
        }
        current++;
        valid = 1;
        return;
    }
}
