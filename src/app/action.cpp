#include "app/action.h"

namespace General {

ActionMode CurrentAction = ActionMode::Copy;
double TotalBytes = 0;

} // namespace General
