// The figures of one conversion: the timing of both slicing modes side by
// side, the picture of the waits the frame rate was estimated from, and the
// picture of where the writes landed against their time in the log. Each is
// drawn from the engine's answer to a conversion (worker.js). Uses
// elements.js, jobs.js (FACTS) and roll.js (formatTime).
"use strict";

const MODE_NAMES = ["default slicing", "keeping the log's time"];

// A picture is drawn again at the width it is shown at, one unit of it a
// CSS pixel, so that its text keeps its size (12 px) on every screen; until
// it is shown, at this width.
const DRAWN_WIDTH = 640;
const shownWidths = new ResizeObserver((entries) => {
  for (const { target } of entries) {
    const width = Math.round(target.clientWidth);
    const drawn = target.querySelector(":scope > svg");
    if (width < 200 || !drawn || Number(drawn.getAttribute("viewBox").split(" ")[2]) === width) continue;
    drawn.replaceWith(target.drawAt(width));
  }
});

function drawAtShownWidth(figure, draw) {
  figure.drawAt = draw;
  shownWidths.observe(figure);
}
// The frame periods of NTSC and PAL, marked on the picture of the waits.
function referencePeriods() {
  return FACTS.televisionPeriods.map(({ rate, samples }) => ({ samples, label: `${rate} Hz` }));
}

// Both modes side by side, per chip, in the command line's --timing words.
const TIMING_ROWS = ["when the writes play", "writes", "length"];
function timingTable(result, settings) {
  const rate = FACTS.vgmSampleRate / result.framePeriod;
  const table = element("table", { class: "timing-figures" });
  const rateText = Number.isFinite(rate) ? `${rate.toFixed(3)} Hz` : "no frame rate";
  table.append(element("caption", {}, `Where the writes play against their time in the log, at ${rateText}. ` +
    "Early: a write plays before its time in the log; late: after it."));
  const head = element("tr");
  head.append(element("td"));
  MODE_NAMES.forEach((name, mode) => {
    const current = settings.keepTime === (mode === 1) ? " (these files)" : "";
    head.append(element("th", { scope: "col" }, name[0].toUpperCase() + name.slice(1) + current));
  });
  table.append(head);
  const chips = result.timing.modes[0].length;
  for (let chip = 0; chip < chips; chip++) {
    const parts = result.timing.modes.map((mode) => splitWords(mode[chip].words));
    TIMING_ROWS.forEach((row, i) => {
      const line = element("tr", { "data-chip": String(chip) });
      line.append(element("th", { scope: "row" }, chips > 1 ? `Chip ${chip + 1}: ${row}` : row[0].toUpperCase() + row.slice(1)));
      parts.forEach((words, mode) => line.append(element("td", { "data-mode": String(mode) }, words[i] ?? "")));
      table.append(line);
    });
  }
  const box = element("div", { class: "timing-box" });
  box.append(table);
  return box;
}

// "landing; writes; length", the third missing without a frame rate.
function splitWords(words) {
  return words.split("; ");
}

// Interval in samples across, count up. Counts on a log scale when they
// differ by two orders of magnitude or more. Intervals far past the common
// ones are counted in the caption rather than squeezing the picture.
function plotWaits(histogram, framePeriod, fileName) {
  const figure = element("figure", { class: "plot" });
  const { intervals, counts } = histogram;
  const estimated = Number.isFinite(framePeriod) && framePeriod > 0;
  let largest = 1000;
  // Room for double frames, a common sight, beside the estimate.
  if (estimated) largest = Math.max(largest, framePeriod * 2.2);
  const shown = [];
  let beyond = 0;
  for (let i = 0; i < intervals.length; i++) {
    if (intervals[i] >= 0 && intervals[i] <= Math.max(largest, 0)) shown.push([intervals[i], counts[i]]);
    else beyond += counts[i];
  }
  let maxCount = 1;
  for (const [, count] of shown) maxCount = Math.max(maxCount, count);
  let minCount = maxCount;
  for (const [, count] of shown) minCount = Math.min(minCount, count);
  const logarithmic = maxCount / minCount >= 100;
  const description = estimated
    ? `Waits between frames in ${fileName}: the estimate is ${framePeriod.toFixed(1)} samples (${(FACTS.vgmSampleRate / framePeriod).toFixed(3)} Hz).`
    : `Waits between frames in ${fileName}: no interval is common enough for an estimate.`;
  const draw = (width) => {
  const height = 260, left = 56, right = 16, top = 22, bottom = 44;
  const x = (samples) => left + (samples / largest) * (width - left - right);
  const y = (count) => {
    const share = logarithmic ? Math.log10(count) / Math.log10(maxCount || 10) : count / maxCount;
    return height - bottom - (Number.isFinite(share) ? share : 0) * (height - top - bottom);
  };
  const plot = svg("svg", { viewBox: `0 0 ${width} ${height}`, role: "img", "aria-label": description });
  plot.append(svg("line", { class: "axis", x1: left, y1: height - bottom, x2: width - right, y2: height - bottom }));
  plot.append(svg("line", { class: "axis", x1: left, y1: top, x2: left, y2: height - bottom }));
  const tickStep = (largest > 3000 ? 1000 : 200) * (width < 480 ? 2 : 1);
  for (let tick = 0; tick <= largest; tick += tickStep) {
    plot.append(svg("text", { class: "tick", x: x(tick), y: height - bottom + 16, "text-anchor": "middle" }, String(tick)));
  }
  plot.append(svg("text", { class: "axis-label", x: (left + width - right) / 2, y: height - 6, "text-anchor": "middle" },
    width < 480 ? `interval, in samples at ${FACTS.vgmSampleRate} Hz` : `interval between frames, in samples at ${FACTS.vgmSampleRate} Hz`));
  plot.append(svg("text", { class: "tick", x: left - 6, y: y(maxCount) + 4, "text-anchor": "end" }, maxCount.toLocaleString("en")));
  plot.append(svg("text", { class: "tick", x: left - 6, y: height - bottom, "text-anchor": "end" }, logarithmic ? "1" : "0"));
  plot.append(svg("text", { class: "axis-label", x: 14, y: (top + height - bottom) / 2, "text-anchor": "middle",
    transform: `rotate(-90 14 ${(top + height - bottom) / 2})` }, logarithmic ? "count (log scale)" : "count"));
  referencePeriods().forEach(({ samples, label }, i) => {
    plot.append(svg("line", { class: "reference", x1: x(samples), y1: top, x2: x(samples), y2: height - bottom }));
    // Left of their lines, one below the other, as their lines stand close:
    // the estimate's label stands to the right of its own.
    plot.append(svg("text", { class: "reference-label", x: x(samples) - 3, y: top + 10 + 14 * i, "text-anchor": "end" }, label));
  });
  // The estimate behind the bars, so that a bar at the estimate stays
  // visible, with a marker above the plot.
  if (estimated) {
    const at = x(framePeriod);
    plot.append(svg("line", { class: "estimate", "data-estimate": String(framePeriod), x1: at, y1: top, x2: at, y2: height - bottom }));
    plot.append(svg("path", { class: "estimate-marker", d: `M ${at - 6} ${top - 10} L ${at + 6} ${top - 10} L ${at} ${top} Z` }));
    plot.append(svg("text", { class: "estimate-label", x: at + 8, y: top + 24 }, `estimate ${framePeriod.toFixed(1)}`));
  }
  for (const [interval, count] of shown) {
    const bar = svg("line", { class: "bar", x1: x(interval), x2: x(interval), y1: height - bottom, y2: Math.min(y(count), height - bottom - 2) });
    bar.append(svg("title", {}, `${interval} samples: ${count.toLocaleString("en")} times`));
    plot.append(bar);
  }
  return plot;
  };
  figure.append(draw(DRAWN_WIDTH));
  drawAtShownWidth(figure, draw);
  const caption = beyond ? ` ${beyond.toLocaleString("en")} longer ${beyond === 1 ? "interval is" : "intervals are"} not drawn.` : "";
  figure.append(element("figcaption", {}, description + caption));
  return figure;
}

// Where every write played against its time in the log, over the log's
// length: per chip, the lowest to the highest landing of the writes logged
// in each column (made by the converter), in frames, late upwards, with the
// band of one frame either way shaded. A drift climbs or sinks, a collapse
// jumps, a cut end stops short of the right edge.
const LANDING_CHIPS = ["landing-chip1", "landing-chip2"];
function plotLandings(result, settings, fileName) {
  const figure = element("figure", { class: "plot landings" });
  const mode = settings.keepTime ? 1 : 0;
  const chips = result.timing.modes[mode];
  const { logSamples, columns } = result.timing;
  const period = result.framePeriod;
  const framed = Number.isFinite(period) && period > 0;
  const summary = chips.map((chip, i) => `${chips.length > 1 ? `chip ${i + 1}: ` : ""}${chip.words}`).join(". ");
  const rateText = framed ? ` at ${(FACTS.vgmSampleRate / period).toFixed(3)} Hz` : "";
  const description = `When each write of ${fileName} plays against its time in the log, ${MODE_NAMES[mode]}${rateText}: ${summary}.`;
  const draw = (width) => {
  const height = 260, left = 56, right = 16, top = 22, bottom = 44;
  const plot = svg("svg", { viewBox: `0 0 ${width} ${height}`, role: "img", "aria-label": description });
  let largest = 1.5;
  if (framed) {
    for (const chip of chips) {
      for (let i = 0; i < columns; i++) {
        if (!Number.isNaN(chip.lowest[i])) largest = Math.max(largest, Math.abs(chip.lowest[i] / period), Math.abs(chip.highest[i] / period));
      }
    }
  }
  largest *= 1.1;
  const x = (column) => left + (column / columns) * (width - left - right);
  const y = (frames) => top + ((largest - frames) / (2 * largest)) * (height - top - bottom);
  plot.append(svg("rect", { class: "frame-band", x: left, y: y(1), width: width - left - right, height: y(-1) - y(1) }));
  plot.append(svg("line", { class: "axis", x1: left, y1: top, x2: left, y2: height - bottom }));
  plot.append(svg("line", { class: "on-time", x1: left, y1: y(0), x2: width - right, y2: y(0) }));
  plot.append(svg("text", { class: "tick", x: left - 6, y: y(0) + 4, "text-anchor": "end" }, "0"));
  for (const frames of [1, -1]) {
    plot.append(svg("text", { class: "tick", x: left - 6, y: y(frames) + 4, "text-anchor": "end" }, frames > 0 ? "+1" : "−1"));
  }
  plot.append(svg("text", { class: "tick", x: left - 6, y: top + 8, "text-anchor": "end" }, `+${largest.toFixed(largest < 10 ? 1 : 0)}`));
  plot.append(svg("text", { class: "tick", x: left - 6, y: height - bottom, "text-anchor": "end" }, `−${largest.toFixed(largest < 10 ? 1 : 0)}`));
  plot.append(svg("text", { class: "axis-label", x: 14, y: (top + height - bottom) / 2, "text-anchor": "middle",
    transform: `rotate(-90 14 ${(top + height - bottom) / 2})` }, "frames early − / late +"));
  plot.append(svg("text", { class: "band-label", x: width - right - 4, y: y(1) + 12, "text-anchor": "end" }, "within one frame"));
  const seconds = logSamples / FACTS.vgmSampleRate;
  plot.append(svg("line", { class: "axis", x1: left, y1: height - bottom, x2: width - right, y2: height - bottom }));
  plot.append(svg("text", { class: "tick", x: left, y: height - bottom + 16, "text-anchor": "start" }, "0:00"));
  plot.append(svg("text", { class: "tick", x: width - right, y: height - bottom + 16, "text-anchor": "end" }, formatTime(seconds)));
  plot.append(svg("text", { class: "axis-label", x: (left + width - right) / 2, y: height - 6, "text-anchor": "middle" },
    "time in the log"));
  if (framed) {
    const step = (width - left - right) / columns;
    chips.forEach((chip, i) => {
      let path = "";
      for (let column = 0; column < columns; column++) {
        if (Number.isNaN(chip.lowest[column])) continue;
        const high = y(chip.highest[column] / period), low = y(chip.lowest[column] / period);
        path += `M${(x(column) + step / 2).toFixed(1)} ${(high - 0.75).toFixed(1)}V${(low + 0.75).toFixed(1)}`;
      }
      plot.append(svg("path", { class: `landing ${LANDING_CHIPS[i]}`, d: path, "stroke-width": Math.max(step, 1.5).toFixed(2) }));
    });
    if (chips.length > 1) {
      chips.forEach((_, i) => plot.append(svg("text", { class: `legend ${LANDING_CHIPS[i]}`, x: left + 8 + i * 70, y: top - 6 }, `chip ${i + 1}`)));
    }
  }
  return plot;
  };
  figure.append(draw(DRAWN_WIDTH), element("figcaption", {}, description));
  drawAtShownWidth(figure, draw);
  return figure;
}
