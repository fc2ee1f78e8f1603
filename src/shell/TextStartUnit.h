#pragma once
// A one-line field or an editable box narrower than its text shows the text's beginning
// ("Verwaltung" cut to "Verwal", never to "erwaltung"): while the field is not being typed in,
// its cursor stands at the start, whatever the program wrote into it and after the user left it.

class QComboBox;
class QLineEdit;

namespace clavora {

// The field shows its beginning from now on (once per field; later calls do nothing).
void showTextStart(QLineEdit* field);
// The same for an editable box's field; a box without a field is left as it is.
void showTextStart(QComboBox* box);

// Every one-line field of the running application, made now or later, shows its beginning;
// installed once, later calls do nothing. Without an application it does nothing.
void installTextStarts();

} // namespace clavora
