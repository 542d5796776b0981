// The range decoder turns a list of numbers and number ranges such as
// "1000-1010,2000" into the sequence of its numbers: each section's numbers
// in ascending order, the sections in the order of the text.
//
//   RangeDecoder d; d.set(text);
//   while (d.isValid()) { use(d.get()); d.getNext(); }
#pragma once

enum { MAX_SECTIONS = 20 };

struct RangeSection {
    int low;
    int high;
};

class RangeDecoder {
public:
    RangeDecoder();
    // Reads the sections of `text` (comma-separated items; an item's first
    // "A-B" or else its first number is the section, an item without digits
    // is skipped) and moves to the first number. At most MAX_SECTIONS - 1
    // sections are read; a further one is reported and ends the reading.
    void set(const char* text);
    void getNext();
    int get() const { return current; }
    int isValid() const { return valid; }

    int valid;
    int current;
    int section;
    int numSections;
    RangeSection sections[MAX_SECTIONS];
};
