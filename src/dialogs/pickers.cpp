#include "app/form1.h"

// TODO(pickers): the file dialog and the folder browser arrive with the pickers.
void Form1::Command1_Click() {
    Text1.setText(QString());
}
void Form1::Command2_Click() {
    Text2.setText(QString());
}
