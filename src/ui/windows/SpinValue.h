#pragma once

class wxSpinCtrl;

// The value a spin control shows to the user, clamped to its range. GTK moves
// typed text into the control's value only on focus loss or Enter, so a
// dialog accepted while the field still has the focus would read the old
// value: this reads the typed text, clamps it, and writes it back so the
// control and the caller agree. Text that is no number leaves the value.
int committedSpinValue(wxSpinCtrl* spin);
