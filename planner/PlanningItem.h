#pragma once

class DataRow;
class PlannerItem;

// A planning row as a job on a board: caption (order number first, never
// cut), colour, completion bar, the link to the order's rows and what a
// screen reader hears. The plan window, the tests and the benchmarks all
// build their items with it.
void planningRowToItem(const DataRow &fields, PlannerItem *item);
