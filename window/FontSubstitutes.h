#pragma once
// The window's layout names Windows faces that a Linux system seldom has. This maps each to
// a free face drawn to look like it, so that Qt takes that face instead of whatever
// fontconfig falls back to. Call once, before the first widget resolves its font.
void installFontSubstitutes();
