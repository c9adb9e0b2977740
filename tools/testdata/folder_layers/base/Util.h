/*
 * Doubles an int; the result must fit, since signed overflow is undefined.
 */
#pragma once
inline int Twice(int n) { return 2 * n; }
