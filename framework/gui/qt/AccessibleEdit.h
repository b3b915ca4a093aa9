#pragma once
// What assistive technology reads of an edit field, and how it edits one: the text by character,
// word, sentence or line, the caret and the selection, the places of the characters on the screen.

class QAccessibleInterface;
class QLineEdit;

// A new accessible interface of EDIT, for the framework's factory.
QAccessibleInterface* NewEditAccessible(QLineEdit* edit);
