#pragma once
// Right-to-left text for writers that place characters one after another
// from the left (the PDF export): a line in the order its characters appear
// on the page, as the page itself draws them.
//
//   BRVisualLine(text, rightToLeft)  the line from left to right: runs of
//     right-to-left letters reversed, numbers and left-to-right words inside
//     them in their own order, brackets in them mirrored, Arabic letters in
//     their joining forms. `rightToLeft` is the paragraph direction (the
//     control's reading order): it places the neutral characters between
//     runs of different directions and orders those runs.
// One paragraph without explicit embeddings, as a text printable prints one
// line at a time.
#include <QString>

QString BRVisualLine(const QString& text, bool rightToLeft);

// Only the Arabic joining forms, in logical order: every letter of the basic
// Arabic block takes its isolated, final, initial or medial presentation
// form, lam followed by alef becomes one ligature.
QString BRArabicJoiningForms(const QString& text);
