// The settings of a card that choose what is converted and what is written,
// in the browser test, each against the command line: the SN76489 as the
// source (--sn76489) with its noise on an AY of its own (--sn-noise=own-chip),
// YM files (--format=ym) in the downloads and in "Download all", the names of
// the log's GD3 tag on the card, and "Save as VGM" at the card's frame rate
// and chip (--to-vgm --rate=60 --ym2149).

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

const card = (page, title) => page.locator(".result", { has: page.locator(`h2[data-path="${title}"]`) });

// What the command line prints and writes (every file but the input) for a
// file, in a folder of its own, with options.
function run(linuxBuild, work, inputs, file, options = []) {
  const dir = fs.mkdtempSync(path.join(work, "settings-cli-"));
  fs.copyFileSync(path.join(inputs, file), path.join(dir, file));
  let report;
  try {
    report = execFileSync(path.join(linuxBuild, "tickdump"), [...options, file], { cwd: dir, encoding: "utf8" });
  } catch (error) {
    report = error.stdout;
  }
  const outputs = fs.readdirSync(dir).filter((f) => f !== file).sort()
    .map((name) => ({ name, path: path.join(dir, name), bytes: fs.readFileSync(path.join(dir, name)) }));
  return { report, outputs };
}

// The log's GD3 tag: the eleven strings (the English and Japanese track,
// game, system and author, then date, ripper and notes) after the end mark.
function withTag(file, { title = "", game = "", system = "", author = "" }) {
  const strings = [title, "", game, "", system, "", author, "", "", "", ""];
  const text = Buffer.concat(strings.map((string) => Buffer.from(`${string}\0`, "utf16le")));
  const head = Buffer.alloc(12);
  head.write("Gd3 ", 0, "latin1");
  head.writeUInt32LE(0x100, 4);
  head.writeUInt32LE(text.length, 8);
  const tagged = Buffer.concat([file, head, text]);
  tagged.writeUInt32LE(file.length - 0x14, 0x14);
  tagged.writeUInt32LE(tagged.length - 4, 0x04);
  return tagged;
}

// A tune on an SN76489 of 3,579,545 Hz at 50 Hz: a scale on tone 0, a steady
// tone 2, then white noise over it, and periodic noise at the end.
function snTune(vgm) {
  const commands = [];
  const sn = (...bytes) => bytes.forEach((byte) => commands.push(0x50, byte));
  sn(0x90, 0xd4, 0xf8);
  sn(0xc0 | (200 & 15), 200 >> 4);
  for (let frame = 0; frame < 80; frame++) {
    const period = 254 + 16 * (frame % 8);
    if (frame % 4 === 0) sn(0x80 | (period & 15), period >> 4);
    if (frame === 30) sn(0xf2, 0xe5);
    if (frame === 60) sn(0xe1);
    commands.push(0x63);
  }
  const file = vgm(commands, { clock: 0 });
  file.writeUInt32LE(3579545, 0x0c);
  return file;
}

// A tune on the AY-3-8910 at 60 Hz, the header naming a YM2149 (type 0x10)
// of 1,773,400 Hz, with a loop.
function ymTune(vgm) {
  const commands = [0xa0, 0x07, 0x38];
  for (let frame = 0; frame < 90; frame++) commands.push(0xa0, 0x00, 100 + frame, 0xa0, 0x08, 15 - (frame % 16), 0x62);
  return vgm(commands, { chipType: 0x10, loop: 3 });
}

export async function checkSettings({ page, check, linuxBuild, work, vgm, linkBytes, inputs }) {
  const cli = (file, options) => run(linuxBuild, work, inputs, file, options);
  const write = (name, bytes) => fs.writeFileSync(path.join(inputs, name), bytes);
  const names = { title: "Green Hill Zone", game: "Sonic the Hedgehog", system: "Sega Master System", author: "中村 Masato Nakamura" };
  write("sn tune.vgm", withTag(snTune(vgm), names));
  write("ym tune.vgm", withTag(ymTune(vgm), { title: "Théme à 60 Hz" }));
  const before = await page.$$eval(".result[data-state]", (nodes) => nodes.length);
  await page.setInputFiles("#files", ["sn tune.vgm", "ym tune.vgm"].map((name) => path.join(inputs, name)));
  await page.waitForFunction((n) => document.querySelectorAll(".result[data-state]").length >= n, before + 2, { timeout: 60000 });
  const shown = async (title) => card(page, title).evaluate((node) => ({
    state: node.dataset.state,
    report: node.querySelector(".report").textContent,
    links: [...node.querySelectorAll("a[download]")].map((a) => ({ name: a.getAttribute("download"), href: a.href })),
    names: Object.fromEntries([...node.querySelectorAll(".song-names dd")].map((dd) => [dd.dataset.name, dd.textContent])),
    button: node.querySelector(".choose-source")?.textContent ?? null,
    noiseShown: Boolean(node.querySelector(".sn-noise:not([hidden])")),
  }));
  const bytesOf = async (links) => Promise.all(links.map(async (link) => ({ name: link.name, bytes: await linkBytes(link.href) })));
  const sameAs = (shownConversion, files, commandLine) => {
    assert.equal(shownConversion.report, commandLine.report);
    assert.deepEqual(files.map((f) => f.name), commandLine.outputs.map((o) => o.name));
    files.forEach((f, i) => assert.ok(f.bytes.equals(commandLine.outputs[i].bytes), f.name));
  };
  const converted = async (title, change) => {
    const count = await card(page, title).getAttribute("data-conversions");
    await change(card(page, title));
    await page.waitForFunction(([name, was]) => {
      const node = document.querySelector(`.result h2[data-path="${name}"]`)?.closest(".result");
      return node && node.getAttribute("data-conversions") !== was && !node.hasAttribute("aria-busy");
    }, [title, count], { timeout: 30000 });
    const conversion = await shown(title);
    return { conversion, files: await bytesOf(conversion.links) };
  };

  // The SN76489: offered in one click, then its noise on an AY of its own.
  const snFirst = await shown("sn tune.vgm");
  const sn = await converted("sn tune.vgm", (section) => section.locator(".choose-source").click());
  const ownChip = await converted("sn tune.vgm", (section) => section.getByLabel("on an AY of its own (a second PSG file)").check());
  const snRun = cli("sn tune.vgm", ["--sn76489"]);
  const ownChipRun = cli("sn tune.vgm", ["--sn76489", "--sn-noise=own-chip"]);
  check("an SN76489 log: one click converts it as --sn76489 does, byte for byte, with the command line's report", () => {
    assert.equal(snFirst.state, "no-ay");
    assert.equal(snFirst.button, "Convert the SN76489");
    assert.ok(!snFirst.noiseShown);
    assert.equal(sn.conversion.state, "converted");
    assert.ok(sn.conversion.noiseShown);
    sameAs(sn.conversion, sn.files, snRun);
    assert.ok(snRun.outputs[0].bytes.length > 100, `${snRun.outputs[0].bytes.length} bytes`);
  });
  check("its noise on an AY of its own converts as --sn-noise=own-chip does: two PSG files, byte for byte", () => {
    sameAs(ownChip.conversion, ownChip.files, ownChipRun);
    assert.deepEqual(ownChipRun.outputs.map((o) => o.name), ["sn tune.1.psg", "sn tune.2.psg"]);
  });
  const player = card(page, "sn tune.vgm").locator(".player");
  const snLabels = { chip: await player.locator(".chip-note").textContent(), clock: await player.locator(".clock-note").first().textContent() };
  check("the player says what it plays: the AY-3-8910 the SN76489 is mapped onto, at its clock", () => {
    assert.equal(snLabels.chip, "Plays as the AY-3-8910 (the SN76489's voices are mapped onto its levels).");
    assert.equal(snLabels.clock, "Chip clock 1,773,400 Hz, the AY-3-8910's the SN76489 is mapped onto.");
  });
  check("the names of the GD3 tag on the card, as written", () => assert.deepEqual(sn.conversion.names,
    { title: names.title, game: names.game, system: names.system, author: names.author }));

  // YM files: the downloads and "Download all" follow the format.
  const ym = await converted("ym tune.vgm", (section) => section.getByLabel("YM files (.ym)").check());
  const ymRun = cli("ym tune.vgm", ["--format=ym"]);
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download-all")]);
  const unzipped = path.join(work, "download-all-ym");
  execFileSync("unzip", ["-q", await download.path(), "-d", unzipped]);
  const compactOffered = await card(page, "ym tune.vgm").getByLabel("Compact: leave out the writes that change nothing").isEnabled();
  check("YM files: the download is --format=ym's, byte for byte, its report the command line's, and Download all holds it", () => {
    sameAs(ym.conversion, ym.files, ymRun);
    assert.deepEqual(ymRun.outputs.map((o) => o.name), ["ym tune.ym"]);
    assert.ok(fs.readFileSync(path.join(unzipped, "ym tune.ym")).equals(ymRun.outputs[0].bytes));
    assert.ok(!fs.existsSync(path.join(unzipped, "ym tune.psg")));
    assert.ok(!compactOffered, "compact offered with YM files");
  });

  // Save as VGM at the card's own rate and chip: a 60 Hz log whose header
  // names a YM2149, and its PSG file opened on the page, played at 60 Hz on a YM2149.
  const psgRun = cli("ym tune.vgm");
  const vgmDir = fs.mkdtempSync(path.join(work, "settings-vgm-"));
  fs.copyFileSync(psgRun.outputs[0].path, path.join(vgmDir, "ym tune.psg"));
  execFileSync(path.join(linuxBuild, "tickdump"), ["--to-vgm", "--rate=60", "--ym2149", "ym tune.psg"], { cwd: vgmDir });
  const wanted = fs.readFileSync(path.join(vgmDir, "ym tune.vgm"));
  const saved = async (section) => {
    const [vgmDownload] = await Promise.all([page.waitForEvent("download"), section.locator(".save-vgm button").click()]);
    return { name: vgmDownload.suggestedFilename(), bytes: fs.readFileSync(await vgmDownload.path()) };
  };
  const fromLog = await saved(card(page, "ym tune.vgm"));
  const openedDir = fs.mkdtempSync(path.join(work, "settings-open-"));
  fs.copyFileSync(psgRun.outputs[0].path, path.join(openedDir, "ym tune.psg"));
  const opened = await page.$$eval(".result[data-state]", (nodes) => nodes.length);
  await page.setInputFiles("#files", [path.join(openedDir, "ym tune.psg")]);
  await page.waitForFunction((n) => document.querySelectorAll(".result[data-state]").length >= n, opened + 1, { timeout: 60000 });
  const openedCard = card(page, "ym tune.psg");
  await openedCard.locator(".player select[id$=-rate]").selectOption("60");
  await openedCard.locator(".player select[id$=-chip]").selectOption("ym");
  const fromPsg = await saved(openedCard);
  check("Save as VGM at the card's 60 Hz on its YM2149 equals tickdump --to-vgm --rate=60 --ym2149", () => {
    assert.equal(fromLog.name, "ym tune.vgm");
    assert.ok(fromLog.bytes.equals(wanted), `${fromLog.bytes.length} bytes against ${wanted.length}`);
    assert.equal(fromPsg.name, "ym tune.vgm");
    assert.ok(fromPsg.bytes.equals(wanted), `${fromPsg.bytes.length} bytes against ${wanted.length}`);
    assert.equal(wanted[0x78], 0x10);
  });
}
