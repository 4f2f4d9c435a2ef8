// The arithmetic of the progress widgets, apart from their windows: the
// busy bar's steps and which of its blocks are lit, the percentage of a
// progress dialog and the filled width of a text progress bar. An empty
// range (lower equal to upper, or upper below lower) counts as no progress
// at all: 0 %, nothing filled, no block lit.
#pragma once

#include <vector>

#include "core/shell/console_api.h"

// The busy bar's modes, animations and fill styles, by the numbers its
// callers pass.
enum : int {
    kBusyModeBusy = 1,      // animated
    kBusyModeProgress = 2,  // a position within a range
    kBusyAnimationBounce = 1,
    kBusyAnimationWrapForward = 2,
    kBusyAnimationWrapBackward = 4,
    kBusyFillOneBlock = 1,
    kBusyFillSubSteps = 2,
};

// How one block of the busy bar is drawn.
struct BusyBlock {
    bool active = false;
    int partialWidth = 0;  // above 0: a plain block partly filled that wide
};

// The state of a busy bar: what steps, resets and mode changes do to it.
struct ADMINCONSOLE_API BusyProgress {
    BusyProgress(int blockCount, int startPosition);

    int blocks;
    int direction = 1;
    int position;
    int mode = kBusyModeBusy;
    int lower = 0;
    int upper = 100;
    int animation = kBusyAnimationBounce;
    int fillStyle = kBusyFillOneBlock;
    int subStepsPerBlock = 5;
    int totalSubSteps;

    // Busy mode: one animation step. Progress mode: the position grows by 1.
    void Step();
    // Busy mode: back to the start of the animation (the end, going back,
    // for the backward wrap); otherwise position 0 going forward.
    void Reset();
    // Modes other than busy and progress are refused (FALSE).
    bool SetMode(int newMode);
    void SetAnimation(int newAnimation);
    // Busy mode only; FALSE otherwise.
    bool SetFillStyle(int style);
    // At least one block.
    void SetBlocks(int count);

    // How far along the bar is, 0..1: the sub-steps of fill style 2, or the
    // position within the range in progress mode.
    double Ratio() const;
    // Every block's drawing for blocks `blockWidth` pixels wide.
    std::vector<BusyBlock> Layout(double blockWidth) const;
};

// (position - lower) * 100 / (upper - lower), whole numbers; a value other
// than 100 is taken modulo 100; 0 for an empty range.
ADMINCONSOLE_API int ProgressPercent(int position, int lower, int upper);
// width * (position - lower) / (upper - lower), truncated; 0 for an empty
// range.
ADMINCONSOLE_API int ProgressFilledWidth(int width, int position, int lower, int upper);
// (position - lower) / (upper - lower) within 0..1; 0 for an empty range.
ADMINCONSOLE_API double ProgressFraction(int position, int lower, int upper);
