#pragma once

#include <wx/image.h>

// The program's own pictures for the message dialog, drawn from vector shapes
// at run time, so nothing is loaded from a file.
enum class MessageIcon { Error, Warning, Question, Information };

// Side of the built-in pictures, in pixels.
constexpr int kMessageIconSize = 128;

// The 128 x 128 picture of `kind`, with an alpha channel.
wxImage messageIconImage(MessageIcon kind);
