// The settings of one file's conversion, as the command line's options: the
// mode (--keep-time), the frame rate (--rate), the machine played on
// (--clock), the compact stream (--compact), the files written (--format)
// and, in a file that holds one, the SSG of an OPN chip (--ssg) or the
// SN76489 (--sn76489) with the place of its noise (--sn-noise).
// Each widget calls update(change) with what was chosen; what a change does
// is the page flow's (app.js). A typed rate or clock is read by the engine,
// by the command line's own rule, and refused with its words. Uses
// elements.js and jobs.js.
"use strict";

let settingsCount = 0;  // for the controls' ids

// The box of every setting: the fieldset, and showOwn(result, settings),
// which names the file's own clock after each conversion.
function conversionSettings(settings, result, update) {
  const id = `settings${++settingsCount}`;
  const box = element("fieldset", { class: "conversion-settings" });
  box.append(element("legend", {}, "Convert with"));
  const clock = clockSetting(id, result, settings, update);
  box.append(modeSetting(id, settings, update), rateSetting(id, result, update), clock.setting);
  const compact = compactSetting(id, settings, update);
  box.append(compact, formatSetting(id, settings, update, compact.querySelector("input")));
  if (result.ssgChip || result.snChips) box.append(sourceSetting(id, settings, result, update));
  const noise = result.snChips ? snNoiseSetting(id, settings, result.snChips, update) : null;
  if (noise) box.append(noise.setting);
  const showOwn = (converted, chosen) => {
    clock.showOwn(converted, chosen);
    noise?.show(chosen);
  };
  return { box, showOwn };
}

// A radio button and its label, kept on one line.
function choice(radio, name) {
  const pair = element("span", { class: "choice" });
  pair.append(radio, element("label", { for: radio.id }, name));
  return pair;
}

// The compact stream, as --compact: the same sound in fewer bytes.
function compactSetting(id, settings, update) {
  const box = element("input", { type: "checkbox", id: `${id}-compact` });
  box.checked = settings.compact;
  box.addEventListener("change", () => update({ compact: box.checked }));
  const setting = element("span", { class: "setting checkbox" });
  setting.append(box, element("label", { for: box.id }, "Compact: leave out the writes that change nothing"));
  return setting;
}

// The mode, as --keep-time.
function modeSetting(id, settings, update) {
  const modes = element("span", { class: "setting" });
  ["Default slicing", "Keep the log's time"].forEach((name, mode) => {
    const radio = element("input", { type: "radio", name: `${id}-mode`, id: `${id}-mode-${mode}`, value: String(mode) });
    radio.checked = settings.keepTime === (mode === 1);
    radio.addEventListener("change", () => update({ keepTime: mode === 1 }));
    modes.append(choice(radio, name));
  });
  return modes;
}

// The frame rate, as --rate: the estimate, 50 Hz, 60 Hz, or one typed in.
function rateSetting(id, result, update) {
  const estimate = FACTS.vgmSampleRate / result.estimate;
  const select = element("select", { id: `${id}-rate` });
  const estimateText = Number.isFinite(estimate) ? `the estimate, ${estimate.toFixed(3)} Hz` : "the estimate (none)";
  select.append(element("option", { value: "0" }, estimateText), element("option", { value: "50" }, "50 Hz"),
    element("option", { value: "60" }, "60 Hz"), element("option", { value: "typed" }, "another rate…"));
  const typed = element("input", { type: "text", id: `${id}-typed`, inputmode: "decimal", size: "8", hidden: "" });
  const typedLabel = element("label", { for: typed.id, class: "hidden-label" }, "Frame rate in Hz");
  const problem = element("span", { class: "rate-problem", role: "alert" });
  select.addEventListener("change", () => {
    typed.hidden = select.value !== "typed";
    if (select.value === "typed") typed.focus();
    else update({ rate: Number(select.value) });
  });
  typed.addEventListener("change", async () => {
    const { rate, allowed } = await ask({ type: "rate", text: typed.value });
    problem.textContent = rate ? "" : `A rate is ${allowed}.`;
    if (rate) update({ rate });
  });
  const setting = element("span", { class: "setting" });
  setting.append(element("label", { for: select.id }, "Frame rate"), select, typedLabel, typed, problem);
  return setting;
}

// The machine the PSG files are for, as --clock: the clock of the writes
// converted (the file's own, or its SSG's), a machine's, or one typed in.
// showOwn names the first after each conversion.
function clockSetting(id, result, settings, update) {
  const select = element("select", { id: `${id}-clock` });
  const own = element("option", { value: "0" });
  const showOwn = (converted, chosen) => {
    const whose = chosen.ssg && converted.ssgChip ? `the clock of the ${converted.ssgChip}'s SSG` : "the file's clock";
    own.textContent = converted.logClock ? `${whose}, ${converted.logClock.toLocaleString("en")} Hz` : `${whose}, none given`;
  };
  showOwn(result, settings);
  select.append(own);
  for (const { clock, name } of FACTS.machines) {
    select.append(element("option", { value: String(clock) }, `${name}, ${clock.toLocaleString("en")} Hz`));
  }
  select.append(element("option", { value: "typed" }, "another clock…"));
  const typed = element("input", { type: "text", id: `${id}-typed-clock`, inputmode: "numeric", size: "10", hidden: "" });
  const typedLabel = element("label", { for: typed.id, class: "hidden-label" }, "Chip clock in Hz");
  const problem = element("span", { class: "clock-problem", role: "alert" });
  select.addEventListener("change", () => {
    typed.hidden = select.value !== "typed";
    problem.textContent = "";
    if (select.value === "typed") typed.focus();
    else update({ clock: Number(select.value) });
  });
  typed.addEventListener("change", async () => {
    const { clock, allowed } = await ask({ type: "clock", text: typed.value });
    problem.textContent = clock ? "" : `A clock is ${allowed}.`;
    if (clock) update({ clock });
  });
  const setting = element("span", { class: "setting" });
  setting.append(element("label", { for: select.id }, "Play on"), select, typedLabel, typed, problem);
  return { setting, showOwn };
}

// The chip converted: the AY-3-8910 writes, the OPN chip's SSG (as --ssg)
// or the SN76489 (as --sn76489), one at a time, each named as the card's
// player names what it plays.
function sourceSetting(id, settings, result, update) {
  const setting = element("span", { class: "setting" });
  const sources = [["AY-3-8910", "ay"]];
  if (result.ssgChip) sources.push([`the SSG of the ${result.ssgChip}`, "ssg"]);
  if (result.snChips) sources.push([result.snChips > 1 ? "the two SN76489s" : "the SN76489", "sn76489"]);
  sources.forEach(([name, source], i) => {
    const radio = element("input", { type: "radio", name: `${id}-chip`, id: `${id}-chip-${i}`, value: String(i),
      "data-source": source });
    radio.checked = (settings.ssg && source === "ssg") || (settings.sn76489 && source === "sn76489")
      || (!settings.ssg && !settings.sn76489 && source === "ay");
    radio.addEventListener("change", () => update({ ssg: source === "ssg", sn76489: source === "sn76489" }));
    setting.append(choice(radio, name));
  });
  return setting;
}

// Where the SN76489's noise sounds, as --sn-noise: on tone 2's channel, or on
// an AY of its own (a second PSG file). Shown while the SN76489 is converted;
// a log of two SN76489s has no AY to spare (the command line refuses it).
function snNoiseSetting(id, settings, snChips, update) {
  const setting = element("span", { class: "setting sn-noise" });
  setting.append(element("span", {}, "The SN76489's noise "));
  [["on tone 2's channel", false], ["on an AY of its own (a second PSG file)", true]].forEach(([name, own], i) => {
    const radio = element("input", { type: "radio", name: `${id}-sn-noise`, id: `${id}-sn-noise-${i}`, value: String(i),
      "data-sn-noise": own ? "own-chip" : "tone2" });
    radio.checked = Boolean(settings.snNoiseOwnChip) === own;
    radio.disabled = own && snChips > 1;
    radio.addEventListener("change", () => update({ snNoiseOwnChip: own }));
    setting.append(choice(radio, name));
  });
  const show = (chosen) => (setting.hidden = !chosen.sn76489);
  show(settings);
  return { setting, show };
}

// The files written, as --format: PSG files or YM files (the module's
// formats). The compact stream is an encoding of PSG files only, as on the
// command line.
function formatSetting(id, settings, update, compactBox) {
  const setting = element("span", { class: "setting" });
  setting.append(element("span", {}, "Write "));
  const allowCompact = (format) => {
    compactBox.disabled = format !== FACTS.formats[0].name;
    if (compactBox.disabled) compactBox.checked = false;
  };
  FACTS.formats.forEach(({ name, ending }, i) => {
    const radio = element("input", { type: "radio", name: `${id}-format`, id: `${id}-format-${i}`, value: name,
      "data-format": name });
    radio.checked = settings.format === name;
    radio.addEventListener("change", () => {
      allowCompact(name);
      update({ format: name, compact: compactBox.checked });
    });
    setting.append(choice(radio, `${name.toUpperCase()} files (${ending})`));
  });
  allowCompact(settings.format);
  return setting;
}
