#include "about/frmabout.h"
#include "app/form1.h"

// Modeless and without an owner, so the main window stays usable; an open window comes forward.
void Form1::Command6_Click() {
    frmAbout().show();
}
