// Page-level rules of the Vorn screen that need no session: which fields take the cursor, the orders of
// fields (by position and by number), the field under a cell, and a page's print text. Portable.
#pragma once

#include <cstdint>
#include <vector>

#include "vorn/VornField.h"

// Entry fields and buttons that are neither switched off nor serial.
bool VornField_TakesCursor(const VornField* field);
// The field whose cells cover (row, column), or null.
VornField* VornPage_FieldAt(const VornPage* page, uint32_t row, uint32_t column);
// The next (dir +1) or previous (dir -1) field that takes the cursor, starting after field `from` (or, with
// `from` -1, from the cursor position), wrapping; by position (row, column) or by field number. -1 when none.
int32_t VornPage_NextField(const VornPage* page, int32_t from, uint32_t row, uint32_t column, int dir,
                           bool byPosition);
// The first field that takes the cursor in that order; -1 when none.
int32_t VornPage_FirstField(const VornPage* page, bool byPosition);
// Fields of the page in position order.
std::vector<VornField*> VornPage_ByPosition(const VornPage* page);

// The print text of a page: row limit n, extra lines x, `fill` for empty entry cells, binary print (no leading
// line feed and no carriage returns). UTF-16; the caller converts it to the printer's charset.
std::vector<uint16_t> VornPage_PrintText(const VornPage* page, uint32_t rowLimit, int32_t extra, uint16_t fill,
                                         bool binary);
