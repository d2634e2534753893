// The players on the page, in the browser test: playback starts, moves and
// pauses by the audio clock; the frame rate sets the length; the piano roll
// follows and seeks; a two-chip file has six mutes; damaged PSG files play
// what they can; "Save WAV" gives the same bytes as the native renderer; a
// file whose header names the YM2149 plays as one, and the choice of chip
// changes what plays; the page passes axe-core's accessibility rules with
// players on it. Prints the start latency and the rendering speed in the page.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

export const DUET_CLOCK = 2000000;
const RATE = 'select[id$="-rate"]';
const CHIP = 'select[id$="-chip"]';

// One YM2149 at 2 MHz with pin 26 low (VGM 1.51: type 0x10 at 0x78, flags
// 0x11 at 0x79, bit 4 the pin): two seconds of tones, fixed levels stepping
// through all sixteen, and a saw envelope.
export function ymVgm() {
  const commands = [];
  const write = (register, value) => commands.push(0xa0, register, value & 0xff);
  write(7, 0x38);
  write(11, 40);
  write(13, 0x0c);
  for (let frame = 0; frame < 100; frame++) {
    write(0, 60 + frame);
    write(2, 250 - frame);
    write(4, 90);
    write(8, 15 - (frame % 16));
    write(9, 0x10);
    write(10, frame % 16);
    commands.push(0x63);
  }
  const file = Buffer.concat([Buffer.alloc(0x80), Buffer.from([...commands, 0x66])]);
  file.write("Vgm ", 0, "latin1");
  file.writeUInt32LE(file.length - 4, 0x04);
  file.writeUInt32LE(0x151, 0x08);
  file.writeUInt32LE(0x80 - 0x34, 0x34);
  file.writeUInt32LE(2000000, 0x74);
  file[0x78] = 0x10;
  file[0x79] = 0x11;
  return file;
}

// Two chips at 50 Hz, eight seconds looping from 1.6 s: chip 1 a melody (A),
// a third below it (B) and an octave above, quieter (C); chip 2 a bass (A),
// a noise drum (B) and an envelope buzz (C). Returns VGM commands and the
// offset of the loop's first command.
export function duetCommands() {
  const commands = [];
  const write = (chip, register, value) => commands.push(0xa0, register | (chip ? 0x80 : 0), value & 0xff);
  const tone = (chip, channel, note) => {
    const period = Math.round(DUET_CLOCK / (16 * 440 * 2 ** ((note - 69) / 12)));
    write(chip, 2 * channel, period);
    write(chip, 2 * channel + 1, period >> 8);
  };
  const melody = [72, 76, 79, 84, 83, 79, 76, 74];
  const bass = [48, 48, 43, 43, 45, 45, 41, 43];
  let loop = 0;
  write(0, 7, 0x38);  // chip 1: tones on, noise off
  write(1, 7, 0x2a);  // chip 2: A tone, B noise, C tone
  write(1, 6, 6);
  write(1, 11, 0x40);
  for (let step = 0; step < 40; step++) {
    if (step === 8) loop = commands.length;
    const note = melody[step % 8] + (step >= 24 ? 2 : 0);
    tone(0, 0, note);
    tone(0, 1, note - 4);
    tone(0, 2, note + 12);
    tone(1, 0, bass[step % 8]);
    tone(1, 2, bass[step % 8] + 12);
    write(1, 10, 0x10);
    if (step % 4 === 0) write(1, 13, 0x0a);
    for (let frame = 0; frame < 10; frame++) {
      write(0, 8, 15 - frame);
      write(0, 9, 10);
      write(0, 10, step % 2 ? 6 : 0);
      write(1, 8, 12);
      write(1, 9, step % 2 === 0 && frame < 2 ? 14 : 0);
      commands.push(0x63);  // a 50th of a second
    }
  }
  return { commands, loop };
}

// Damaged PSG files: one cut inside a frame's write, one of odd content,
// one empty.
export function damagedPsgs(dir, goodPsg) {
  fs.writeFileSync(path.join(dir, "cut.psg"), goodPsg.subarray(0, Math.floor(goodPsg.length / 2) | 1));
  const odd = [..."PSG\x1a"].map((c) => c.charCodeAt(0)).concat(Array(12).fill(0));
  for (let i = 0; i < 300; i++) {
    odd.push(i % 16, (i * 37) & 0xff);     // every register, 14 and 15 too
    odd.push(0x10 + (i % 0xed), i & 0xff);  // no register
    odd.push(0xff);
    if (i % 5 === 0) odd.push(0xfe, i % 3);  // empty frames, none at all too
  }
  odd.push(0xfd, 0x01, 0x02, 0xfe);  // the end of the music, bytes after it
  fs.writeFileSync(path.join(dir, "odd.psg"), Buffer.from(odd));
  fs.writeFileSync(path.join(dir, "empty.psg"), Buffer.alloc(0));
  return ["cut.psg", "odd.psg", "empty.psg"];
}

// morePlayers: the players of the files shown that expected does not hold.
export async function checkPlayers({ page, check, linuxBuild, work, expected, psgs, pageUrl, pageDir, morePlayers }) {
  const section = (title) => page.locator(".result", { has: page.locator(`h2:text-is("${title}")`) }).first();
  const player = (title) => section(title).locator(".player");
  const state = (title) => player(title).getAttribute("data-state");
  const sliderValue = async (title) => Number(await player(title).locator('input[type="range"]').inputValue());
  const length = async (title) => (await player(title).locator(".time").textContent()).split(" / ")[1];

  const withPsg = Object.keys(expected).filter((file) => expected[file].status === 0 && expected[file].outputs.length);
  const players = await page.$$eval(".result .player", (nodes) => nodes.length);
  check("every converted file has a player", () => assert.equal(players, withPsg.length + morePlayers));

  // Play, let it run, pause.
  await player("demo.vgm").locator("button.play").click();
  await page.waitForFunction(() => playback.context && playback.context.currentTime > 0.5, null, { timeout: 10000 });
  await page.waitForTimeout(300);
  const playing = await state("demo.vgm");
  const moved = await sliderValue("demo.vgm");
  const cursor = await section("demo.vgm").locator(".roll-cursor").evaluate((node) =>
    node.getBoundingClientRect().left - node.parentNode.getBoundingClientRect().left);
  check("playback starts, the audio clock advances and the position moves", () => {
    assert.equal(playing, "playing");
    assert.ok(moved > 0, `position ${moved}`);
  });
  check("the roll's cursor follows playback", () => assert.ok(cursor > 40, `cursor at ${cursor}px`));
  await player("demo.vgm").locator("button.play").click();
  const paused = await sliderValue("demo.vgm");
  await page.waitForTimeout(400);
  const still = await sliderValue("demo.vgm");
  const stopped = await state("demo.vgm");
  check("pause stops playback", () => {
    assert.equal(stopped, "paused");
    assert.equal(still, paused);
  });

  // The rate sets the length: the duet's 400 frames are 0:08 at 50 Hz, 0:06 at 60 Hz.
  const at50 = await length("duet.vgm");
  await player("duet.vgm").locator(RATE).selectOption("60");
  const at60 = await length("duet.vgm");
  await player("duet.vgm").locator(RATE).selectOption("50");
  check("the frame rate choice changes the length", () => assert.deepEqual([at50, at60], ["0:08", "0:06"]));

  // A click half-way across the roll moves the position half-way.
  const roll = section("duet.vgm").locator(".roll-canvas").first();
  const box = await roll.boundingBox();
  await roll.click({ position: { x: 40 + (box.width - 48) / 2, y: 60 } });
  const clicked = await sliderValue("duet.vgm");
  check("clicking the roll moves the position there", () => assert.ok(Math.abs(clicked - 200) <= 1, `frame ${clicked}`));

  // Near the end, repeating: round the loop (frames 80 to 400) and on;
  // not repeating: to the end, and back to the start.
  const seek = (title, frame) => player(title).locator('input[type="range"]').evaluate((slider, value) => {
    slider.value = String(value);
    slider.dispatchEvent(new Event("change"));
  }, frame);
  await seek("duet.vgm", 390);
  await player("duet.vgm").locator("button.play").click();
  await page.waitForTimeout(800);
  const looped = await sliderValue("duet.vgm");
  await player("duet.vgm").locator("button.play").click();
  check("playback repeats from the loop", () => assert.ok(looped >= 80 && looped < 200, `frame ${looped}`));
  await player("duet.vgm").locator('input[type="checkbox"]').first().uncheck();
  await seek("duet.vgm", 390);
  await player("duet.vgm").locator("button.play").click();
  const ended = await page.waitForFunction((node) => node.dataset.state === "paused", await player("duet.vgm").elementHandle(),
    { timeout: 5000 }).then(() => true, () => false);
  const rewound = await sliderValue("duet.vgm");
  check("without repeating, playback stops at the end and goes back to the start", () => {
    assert.ok(ended);
    assert.equal(rewound, 0);
  });
  await player("duet.vgm").locator('input[type="checkbox"]').first().check();
  await seek("duet.vgm", 200);

  const mutes = await player("duet.vgm").locator(".mutes input[type=checkbox]").evaluateAll((boxes) =>
    boxes.map((box) => box.labels[0]?.textContent));
  check("a two-chip file has six labelled mutes", () => assert.deepEqual(mutes, ["A", "B", "C", "A", "B", "C"]));
  const labels = await section("duet.vgm").locator(".roll-canvas").evaluateAll((nodes) => nodes.map((n) => n.getAttribute("aria-label")));
  check("each roll says which notes it holds, where noise and the envelope play, and the loop", () => {
    assert.match(labels[0], /^Piano roll of duet\.1\.psg: A: C5 to D6; B: G♯4 to A♯5; C: D6 to D7; loop at 0:01; 0:08 long\.$/);
    assert.match(labels[1], /^Piano roll of duet\.2\.psg: A: F2 to C3; B: no tone; C: F3 to C4; noise on B; envelope on C; loop at 0:01;/);
  });
  const clockNotes = await page.$$eval(".clock-note", (nodes) => nodes.map((n) => n.textContent));
  check("the chip clock comes from the file, and a clock of 0 is played at 1,773,400 Hz", () => {
    assert.ok(clockNotes.includes("Chip clock 2,000,000 Hz, from the file."));
    assert.ok(clockNotes.includes("The file gives a chip clock of 0 Hz: played at 1,773,400 Hz."));
  });

  // Start latency of a five-minute two-chip song.
  const latency = await player("five minutes.vgm").evaluate(async (node) => {
    const started = performance.now();
    node.querySelector("button.play").click();
    while (node.dataset.state !== "playing") await new Promise((resolve) => setTimeout(resolve, 1));
    return performance.now() - started + START_DELAY * 1000;
  });
  console.log(`five-minute two-chip song: sound ${latency.toFixed(0)} ms after Play`);
  check("a five-minute two-chip song starts within half a second", () => assert.ok(latency < 500, `${latency} ms`));
  await player("five minutes.vgm").locator("button.play").click();

  // "Save WAV" against the native renderer, at the settings the page shows.
  async function savedWav(title) {
    const [download] = await Promise.all([page.waitForEvent("download"), player(title).locator("button", { hasText: "Save WAV" }).click()]);
    const bytes = fs.readFileSync(await download.path());
    await page.waitForFunction((node) => node.dataset.renderSpeed, await player(title).elementHandle());
    return { name: download.suggestedFilename(), bytes, speed: Number(await player(title).getAttribute("data-render-speed")) };
  }
  function nativeWav(psgFiles, rate, clock, chip = []) {
    const out = path.join(work, "native.wav");
    const run = spawnSync(path.join(linuxBuild, "bench/render_psg"),
      [out, ...psgFiles, "--rate", String(rate), "--clock", String(clock), "--sample-rate", "44100", ...chip], { encoding: "utf8" });
    return { bytes: fs.readFileSync(out), report: `${run.stdout}${run.stderr}`.trim() };
  }
  const outputsOf = (file) => expected[file].outputs.map((output) => {
    const file_ = path.join(work, output.name);
    fs.writeFileSync(file_, output.bytes);
    return file_;
  });
  const speeds = {};
  for (const [title, clock] of [["demo.vgm", 1773400], ["duet.vgm", DUET_CLOCK], ["one chip.vgm", 1773400], ["five minutes.vgm", 1773400]]) {
    const rate = await player(title).locator(RATE).inputValue();
    const saved = await savedWav(title);
    const native = nativeWav(outputsOf(title), rate, clock);
    speeds[title] = saved.speed;
    check(`${title}: "Save WAV" at ${rate} Hz is byte for byte the native rendering (${native.bytes.length} bytes)`, () => {
      assert.equal(saved.name, title.replace(/\.vgm$/, ".wav"));
      assert.ok(saved.bytes.equals(native.bytes), `${saved.bytes.length} bytes against ${native.bytes.length}`);
    });
    console.log(`${title}: native ${native.report}; in the page ${saved.speed.toFixed(0)} times real time`);
  }
  console.log(`rendering in the page: ${speeds["one chip.vgm"].toFixed(0)} times real time for one chip, ` +
    `${speeds["five minutes.vgm"].toFixed(0)} for two chips`);

  // Every channel of the demo muted: the WAV is silent.
  for (const mute of await player("demo.vgm").locator(".mutes input").all()) await mute.check();
  const silent = (await savedWav("demo.vgm")).bytes;
  check("muting every channel silences the WAV", () => {
    const samples = new Int16Array(silent.buffer.slice(silent.byteOffset + 44, silent.byteOffset + silent.length));
    assert.ok(samples.length > 0 && samples.every((s) => s === 0));
  });
  for (const mute of await player("demo.vgm").locator(".mutes input").all()) await mute.uncheck();

  // Damaged PSG files, opened as they are.
  const before = await page.$$eval(".result[data-state]", (nodes) => nodes.length);
  await page.setInputFiles("#files", psgs.map((file) => file.path));
  await page.waitForFunction((count) => document.querySelectorAll(".result[data-state]").length === count, before + psgs.length);
  for (const { name } of psgs) {
    if (await player(name).count() === 0) {
      check(`${name}: opened in a player`, () => assert.fail("no player"));
      continue;
    }
    await player(name).locator("button.play").click();
    await page.waitForTimeout(300);
    if ((await state(name)) !== "paused") await player(name).locator("button.play").click();
  }
  const chipOfCut = await player("cut.psg").locator(CHIP).inputValue();
  check("a PSG file opened on its own plays as the AY-3-8910", () => assert.equal(chipOfCut, "ay"));
  const cut = psgs.find((file) => file.name === "cut.psg");
  const cutSaved = await savedWav("cut.psg");
  check("a PSG cut short plays, and saves as the native renderer reads it", () =>
    assert.ok(cutSaved.bytes.equals(nativeWav([cut.path], 50, 1773400).bytes)));
  const oddSaved = await savedWav("odd.psg");
  check("a PSG of odd content saves a WAV file", () => assert.equal(oddSaved.bytes.subarray(0, 4).toString("latin1"), "RIFF"));

  // A file whose header names the YM2149 with pin 26 low plays as one; the
  // chip chosen is what "Save WAV" renders.
  const ymDir = fs.mkdtempSync(path.join(work, "ym-"));
  fs.writeFileSync(path.join(ymDir, "ym.vgm"), ymVgm());
  spawnSync(path.join(linuxBuild, "tickdump"), ["ym.vgm"], { cwd: ymDir });
  const ymPsg = [path.join(ymDir, "ym.psg")];
  const shown = await page.$$eval(".result[data-state]", (nodes) => nodes.length);
  await page.setInputFiles("#files", [path.join(ymDir, "ym.vgm")]);
  await page.waitForFunction((count) => document.querySelectorAll(".result[data-state]").length === count, shown + 1);
  const ymNote = await player("ym.vgm").locator(".chip-note").textContent();
  const ymChosen = await player("ym.vgm").locator(CHIP).inputValue();
  const ymRate = await player("ym.vgm").locator(RATE).inputValue();
  const asYm = (await savedWav("ym.vgm")).bytes;
  await player("ym.vgm").locator(CHIP).selectOption("ay");
  const asAy = (await savedWav("ym.vgm")).bytes;
  check("a file naming the YM2149 with pin 26 low plays as one, and says so", () => {
    assert.equal(ymChosen, "ym");
    assert.equal(ymNote, "Plays as the YM2149, its clock halved by pin 26 (the file names the YM2149 with pin 26 low).");
    assert.ok(asYm.equals(nativeWav(ymPsg, ymRate, 2000000, ["--ym", "--pin26-low"]).bytes), "as the YM2149");
  });
  check("the chip chosen is the chip heard: the same file as an AY-3-8910", () => {
    assert.ok(asAy.equals(nativeWav(ymPsg, ymRate, 2000000).bytes));
    assert.ok(!asAy.equals(asYm));
  });

  // A cursor at the right end, for the check at 360 px that follows: it
  // keeps to the roll as the roll narrows.
  await seek("five minutes.vgm", Number(await player("five minutes.vgm").locator('input[type="range"]').getAttribute("max")));

  await checkKeyboard(page, check, section("duet.vgm"));
  fs.copyFileSync(path.join(path.dirname(new URL(import.meta.url).pathname), "../node_modules/axe-core/axe.min.js"),
    path.join(pageDir, "axe.min.js"));
  await page.addScriptTag({ url: `${pageUrl}axe.min.js` });
  for (const scheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: scheme });
    const violations = await page.evaluate(async () => (await axe.run(document, { resultTypes: ["violations"], preload: false })).violations
      .map((v) => `${v.id}: ${v.nodes.slice(0, 3).map((n) => n.target.join(" ")).join(", ")}`));
    check(`axe-core finds no accessibility violation (${scheme})`, () => assert.deepEqual(violations, []));
  }
  await page.emulateMedia({ colorScheme: "light" });
}

// Every control of a player is reached with Tab, from the first control of
// its file's section: the files above it, each with its own settings and
// downloads, are not walked through.
async function checkKeyboard(page, check, section) {
  const controls = await section.locator(".player button, .player input, .player select").evaluateAll((nodes) =>
    nodes.map((node, i) => (node.dataset.tabCheck = String(i))));
  await section.locator("a, button, input, select").first().focus();
  const reached = new Set();
  for (let i = 0; i < 400 && reached.size < controls.length; i++) {
    await page.keyboard.press("Tab");
    const mark = await page.evaluate(() => document.activeElement?.dataset.tabCheck);
    if (mark !== undefined) reached.add(mark);
  }
  check("every control of a player is reached with Tab", () => assert.equal(reached.size, controls.length));
}
