/*
 * Moves a busy bar's position and turns it into a picture of lit blocks. Step, Reset and the
 * setters change the position and direction, Ratio reduces the position to 0..1, and Layout
 * spreads that ratio over the blocks. The free functions at the end work on a plain range, and
 * Ratio relies on one of them in progress mode.
 */
#include "core/controls/progress_models.h"

#include <algorithm>
#include <cstdint>

// totalSubSteps is declared last in the struct, so it is computed from the clamped block count and
// the default sub-steps: a count of 0 gives 1 block and 5 sub-steps.
BusyProgress::BusyProgress(int blockCount, int startPosition)
    : blocks(std::max(blockCount, 1)),
      position(startPosition),
      totalSubSteps(blocks * subStepsPerBlock) {}

void BusyProgress::Step() {
    if (mode != kBusyModeBusy) {
        ++position;
        return;
    }
    int steps = fillStyle == kBusyFillSubSteps ? totalSubSteps : blocks;
    switch (animation) {
        case kBusyAnimationBounce:
            if (position + 1 == steps) direction = -1;
            if (position == 0) direction = 1;
            break;
        case kBusyAnimationWrapForward:
            // The move below adds the direction, so -1 lands on 0: with 5 blocks, 4 becomes -1 and
            // then 0.
            if (position + 1 == steps) position = -1;
            break;
        case kBusyAnimationWrapBackward:
            // One past the end, so the move below lands on the last step: with 5 blocks, 0 becomes
            // 5 and then 4.
            if (position == 0) position = steps;
            break;
        default:
            break;
    }
    position += direction;
}

void BusyProgress::Reset() {
    position = 0;
    direction = 1;
    if (mode == kBusyModeBusy && animation == kBusyAnimationWrapBackward) {
        // In the one-block style this start lies past the last block, so Layout lights nothing
        // until the first Step.
        position = fillStyle == kBusyFillSubSteps ? totalSubSteps : blocks;
        direction = -1;
    }
}

bool BusyProgress::SetMode(int newMode) {
    if (newMode != kBusyModeBusy && newMode != kBusyModeProgress) return false;
    mode = newMode;
    if (mode == kBusyModeProgress) direction = 1;
    return true;
}

void BusyProgress::SetAnimation(int newAnimation) {
    animation = newAnimation;
    // In progress mode the animation is only stored; the direction stays as it is.
    if (mode != kBusyModeBusy) return;
    if (animation == kBusyAnimationWrapForward) direction = 1;
    if (animation == kBusyAnimationWrapBackward) direction = -1;
}

bool BusyProgress::SetFillStyle(int style) {
    if (mode != kBusyModeBusy) return false;
    fillStyle = style;
    // The total first, so that a backward wrap starts at its real end.
    if (fillStyle == kBusyFillSubSteps) totalSubSteps = blocks * subStepsPerBlock;
    Reset();
    return true;
}

void BusyProgress::SetBlocks(int count) {
    blocks = std::max(count, 1);
    totalSubSteps = blocks * subStepsPerBlock;
}

double BusyProgress::Ratio() const {
    if (mode == kBusyModeProgress) return ProgressFraction(position, lower, upper);
    if (totalSubSteps <= 0) return 0;
    return std::clamp(static_cast<double>(position) / totalSubSteps, 0.0, 1.0);
}

std::vector<BusyBlock> BusyProgress::Layout(double blockWidth) const {
    std::vector<BusyBlock> layout(static_cast<size_t>(blocks));
    if (mode == kBusyModeBusy && fillStyle != kBusyFillSubSteps) {
        if (position >= 0 && position < blocks) layout[static_cast<size_t>(position)].active = true;
        return layout;
    }
    double ratio = Ratio();
    // With 4 blocks and a ratio of 0.625, 2.5 blocks are filled: blocks 0 and 1 are active, and
    // block 2 is partly filled, 5 pixels of a width of 10. At ratio 1 no block is left for the
    // partial width.
    int lastActive = static_cast<int>(blocks * ratio) - 1;
    for (int i = 0; i < blocks; ++i) {
        BusyBlock& block = layout[static_cast<size_t>(i)];
        block.active = i <= lastActive;
        if (i == lastActive + 1) {
            block.partialWidth = static_cast<int>((ratio * blocks - 1 - lastActive) * blockWidth);
        }
    }
    return layout;
}

namespace {

int64_t Span(int lower, int upper) {
    // Widened before subtracting, since the distance between two ints may not fit an int.
    return static_cast<int64_t>(upper) - lower;
}

}  // namespace

int ProgressPercent(int position, int lower, int upper) {
    int64_t span = Span(lower, upper);
    if (span <= 0) return 0;
    auto percent = static_cast<int>((static_cast<int64_t>(position) - lower) * 100 / span);
    // Exactly 100 is kept, while 250 becomes 50 and 200 becomes 0.
    return percent != 100 ? percent % 100 : percent;
}

int ProgressFilledWidth(int width, int position, int lower, int upper) {
    int64_t span = Span(lower, upper);
    if (span <= 0) return 0;
    // Multiplying first keeps the precision: a width of 200 at 1 of 3 gives 66. The result is not
    // clamped, so a position outside the range gives a width below 0 or above the full width.
    return static_cast<int>(static_cast<int64_t>(width) * (static_cast<int64_t>(position) - lower) /
                            span);
}

double ProgressFraction(int position, int lower, int upper) {
    int64_t span = Span(lower, upper);
    if (span <= 0) return 0;
    double fraction = static_cast<double>(static_cast<int64_t>(position) - lower) / span;
    return std::clamp(fraction, 0.0, 1.0);
}
