#pragma once
// The stage canvas as assistive technology reads it: the overlay is the
// canvas ("Stage Canvas"), and each shown layer's frame is a child named
// by its title and described by its track and times, found again by id on
// every question.
//
// Main thread only.

namespace tv::ui {

// The object name of the canvas overlay: the accessibility factory knows it by it.
inline constexpr char kCanvasOverlayName[] = "stageCanvasOverlay";

// Installs the canvas's accessibility factory, once per process.
void installCanvasAccessibility();

}  // namespace tv::ui
