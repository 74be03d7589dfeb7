// How assistive technology sees a cGrid: a table of cells under a row of
// column headers, as Qt tells any table view, with one difference. Qt's own
// table remaps every cell an assistive tool has read whenever rows are
// inserted, so that on a long list read whole each append of rows costs a
// pause that grows with the list. Rows appended after the last one move no
// cell, and here they cost nothing; any other change of rows or columns
// remaps the cells read, as Qt does.
#pragma once

namespace controls {

// Installs the grid's description program-wide, once (later calls do
// nothing). cGrid calls it as it is made.
void InstallGridAccessible();

} // namespace controls
