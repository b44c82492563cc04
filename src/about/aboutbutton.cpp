#include "app/form1.h"

// TODO(about): the About window arrives with its own change.
void Form1::Command6_Click() {}
