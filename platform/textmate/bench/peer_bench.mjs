// Highlighting throughput beside the standard TextMate engine (vscode-textmate
// over vscode-oniguruma), on the same tm-grammars files and the same source
// files, alternating the two engines within one run. Started by
// peer_bench.sh, which installs the peer and builds textmate_peer_driver.
//
// For each language: the share of characters to which both engines give the
// same full scope stack, the steady-state MB/s of each (median over the
// rounds after a warm-up round), their ratio, and the time our first request
// spends beyond tokenizing (a fresh driver process per language): cold, and
// after the grammars were prepared as the highlighting service prepares its
// languages when it starts (with the time that took, off the request's path).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) => (a.startsWith('--') ? [...pairs, [a.slice(2), all[i + 1]]] : pairs), []));
const peerDir = args.peer;
const grammarDir = args.grammars;
const driverPath = args.driver;
const src = args.src;
const rounds = Number(args.rounds ?? 5);
const only = args.only ? args.only.split(',') : null;
const targetBytes = Number(args.bytes ?? 256 * 1024);
const firstRuns = Number(args['first-runs'] ?? 3);
const fileBytes = Number(args['file-bytes'] ?? 8192);
const fileTarget = Number(args['file-target'] ?? 3.5);
const fileRounds = Number(args['file-rounds'] ?? 3);

const require = createRequire(path.join(peerDir, 'index.js'));
const vsctm = require('vscode-textmate');
const onig = require('vscode-oniguruma');

// ---- Source files -------------------------------------------------------------

const home = os.homedir();
// Candidate places per language, tried in order until the language has about
// `targetBytes` of text (a place with a share gives at most that part of
// it, so that files of another shape follow). Files with very long lines
// (minified or generated text) are left out: they are not what an editor
// shows.
const languages = [
  { name: 'C', scope: 'source.c', from: [['/usr/include', /\.h$/, 1]] },
  { name: 'C++', scope: 'source.cpp', from: [[`${src}/platform/textmate`, /\.(cpp|h)$/, 1], [`${src}/libs`, /\.cpp$/, 3], [`${src}/platform`, /\.cpp$/, 3]] },
  { name: 'JavaScript', scope: 'source.js', from: [['/usr/lib/node_modules/npm/lib', /\.js$/, 3], ['/usr/share/nodejs', /\.js$/, 4]] },
  // Type declarations: those installed beside the peer (its own and the
  // Node.js ones, which the peer's package brings for this purpose) first.
  { name: 'TypeScript', scope: 'source.ts', from: [[`${peerDir}/node_modules/@types/node`, /\.d\.ts$/, 3], [`${peerDir}/node_modules/vscode-textmate`, /\.d\.ts$/, 3], ['/usr/lib/node_modules', /\.ts$/, 6], [`${src}/third_party/npm/node_modules`, /\.ts$/, 3]] },
  { name: 'Python', scope: 'source.python', from: [[pythonLib(), /\.py$/, 1]] },
  { name: 'Rust', scope: 'source.rust', from: [[`${home}/.rustup/toolchains`, /\.rs$/, 12], [`${home}/.cargo/registry/src`, /\.rs$/, 6], [`${src}/platform/textmate/tests/data`, /\.rs$/, 1]] },
  { name: 'Markdown', scope: 'text.html.markdown', from: [[`${src}/third_party/npm/node_modules/commonmark-spec`, /\.md$/, 1], [src, /\.md$/, 1], ['/usr/share/doc', /\.md$/, 2]] },
  { name: 'JSON', scope: 'source.json', from: [[grammarDir, /\.json$/, 1]] },
  // Hand-written command definitions (block scalars, dotted names with
  // colons) beside generated schema documents.
  { name: 'YAML', scope: 'source.yaml', from: [['/usr/share/doc', /\.ya?ml$/, 4], ['/usr/lib/python3/dist-packages', /\.ya?ml$/, 4], ['/usr/lib/google-cloud-sdk/lib/surface', /\.ya?ml$/, 4, null, 0.5], ['/usr/lib/google-cloud-sdk/lib/googlecloudsdk/schemas/compute/v1', /\.ya?ml$/, 1]] },
  { name: 'HTML', scope: 'text.html.basic', from: [['/usr/share/doc', /\.html?$/, 4]] },
  { name: 'Shell', scope: 'source.shell', from: [[`${src}/scripts`, /^[^.]*$|\.sh$/, 1], ['/usr/bin', /.*/, 1, isShellScript]] },
  { name: 'CSS', scope: 'source.css', from: [['/usr/share/doc', /\.css$/, 4], ['/usr/share/qt6/doc', /\.css$/, 5]] },
];

// What the highlighting service prepares when it starts: the grammars of
// these languages (TypeScript aside, which is no language of its default
// set).
const preparedScopes = languages.filter((l) => l.name !== 'TypeScript').map((l) => l.scope).join(',');

function pythonLib() {
  const dirs = fs.existsSync('/usr/lib') ? fs.readdirSync('/usr/lib').filter((d) => /^python3\.\d+$/.test(d)).sort() : [];
  return dirs.length ? `/usr/lib/${dirs.at(-1)}` : '/nonexistent';
}

function isShellScript(file) {
  try {
    const fd = fs.openSync(file, 'r');
    const head = Buffer.alloc(64);
    fs.readSync(fd, head, 0, 64, 0);
    fs.closeSync(fd);
    return /^#!\s*\/(usr\/)?bin\/(env\s+)?(ba|da)?sh\b/.test(head.toString('latin1'));
  } catch {
    return false;
  }
}

function walk(dir, depth, out) {
  let entries;
  try {
    entries = fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1));
  } catch {
    return;
  }
  for (const e of entries) {
    const full = path.join(dir, e.name);
    if (e.isFile()) out.push(full);
    else if (e.isDirectory() && depth > 1 && e.name !== 'build' && !e.name.startsWith('.')) walk(full, depth - 1, out);
  }
}

function usable(text) {
  if (text.includes('\0') || text.length < 200) return false;
  return text.split('\n').every((line) => line.length <= 1000);
}

function gather(lang) {
  const files = [];
  let bytes = 0;
  for (const [dir, pattern, depth, test, share] of lang.from) {
    const found = [];
    walk(dir, depth, found);
    const stop = share ? Math.min(targetBytes, bytes + share * targetBytes) : targetBytes;
    for (const file of found) {
      if (bytes >= stop) break;
      if (!pattern.test(path.basename(file)) || /\s/.test(file) || (test && !test(file))) continue;
      let stat;
      try {
        stat = fs.statSync(file);
      } catch {
        continue;
      }
      if (stat.size > targetBytes * 2) continue;
      const text = fs.readFileSync(file, 'utf8');
      if (!usable(text)) continue;
      files.push({ file, text, bytes: Buffer.byteLength(text) });
      bytes += Buffer.byteLength(text);
    }
  }
  return { files, bytes };
}

// ---- The peer -------------------------------------------------------------------

const wasm = fs.readFileSync(path.join(peerDir, 'node_modules/vscode-oniguruma/release/onig.wasm'));
await onig.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
const grammarFiles = new Map();
for (const f of fs.readdirSync(grammarDir)) {
  const json = JSON.parse(fs.readFileSync(path.join(grammarDir, f), 'utf8'));
  grammarFiles.set(json.scopeName, json);
}
const registry = new vsctm.Registry({
  onigLib: Promise.resolve({
    createOnigScanner: (patterns) => new onig.OnigScanner(patterns),
    createOnigString: (s) => new onig.OnigString(s),
  }),
  loadGrammar: async (scope) => grammarFiles.get(scope) ?? null,
});

function peerLines(text) {
  const lines = text.split('\n');
  if (lines.at(-1) === '') lines.pop();
  return lines;
}

// Full scopes per token (what our engine reports) and the binary form an
// editor uses; the faster of the two counts.
function peerPass(grammar, files, binary) {
  const t0 = process.hrtime.bigint();
  for (const { lines } of files) {
    let state = vsctm.INITIAL;
    for (const line of lines) state = (binary ? grammar.tokenizeLine2(line, state) : grammar.tokenizeLine(line, state)).ruleStack;
  }
  return Number(process.hrtime.bigint() - t0) / 1e9;
}

// ---- Our driver ---------------------------------------------------------------

function startDriver() {
  const child = spawn(driverPath, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  const waiting = [];
  const queued = [];
  lines.on('line', (line) => (waiting.length ? waiting.shift()(line) : queued.push(line)));
  const next = () => new Promise((resolve) => (queued.length ? resolve(queued.shift()) : waiting.push(resolve)));
  return {
    async ask(command) {
      child.stdin.write(command + '\n');
      const answer = await next();
      if (answer.startsWith('error')) throw new Error(`${command}: ${answer}`);
      return answer;
    },
    async dump(scope, file) {
      child.stdin.write(`dump ${scope} ${file}\n`);
      const out = [];
      for (let line = await next(); line !== 'end'; line = await next()) out.push(JSON.parse(line));
      return out;
    },
    close() {
      child.stdin.end();
    },
  };
}

// The share of characters (UTF-16 units, as the peer counts) with the same
// full scope stack.
async function agreement(driver, grammar, lang, files) {
  let same = 0;
  let total = 0;
  for (const { file, lines } of files) {
    const ours = await driver.dump(lang.scope, file);
    let state = vsctm.INITIAL;
    lines.forEach((line, i) => {
      const r = grammar.tokenizeLine(line, state);
      state = r.ruleStack;
      const peer = [];
      for (const t of r.tokens) for (let k = t.startIndex; k < t.endIndex; ++k) peer.push(t.scopes.join(' '));
      const mine = [];
      for (const [text, scopes] of ours[i] ?? []) for (let k = 0; k < text.length; ++k) mine.push(scopes);
      for (let k = 0; k < line.length; ++k) {
        ++total;
        if (peer[k] === mine[k]) ++same;
      }
    });
  }
  return total ? same / total : 1;
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

// The file of the language on which our engine fares worst beside the peer,
// and every file under the target ratio: each file of at least `fileBytes`
// timed apart (the best of `fileRounds` passes of each engine, alternating,
// the peer's faster form).
async function worstFile(grammar, lang, files) {
  let worst = null;
  const under = [];
  for (const f of files) {
    if (f.bytes < fileBytes) continue;
    let ours = Infinity;
    let peer = Infinity;
    for (let k = 0; k < fileRounds; ++k) {
      ours = Math.min(ours, Number(await driver.ask(`time ${lang.scope} 1 ${f.file}`)));
      peer = Math.min(peer, peerPass(grammar, [f], false), peerPass(grammar, [f], true));
    }
    const ratio = peer / ours;
    if (!worst || ratio < worst.ratio) worst = { file: f.file, ratio };
    if (ratio < fileTarget) under.push({ file: f.file, ratio });
  }
  return { worst, under };
}

const driver = startDriver();
const rows = [];
for (const lang of languages) {
  if (only && !only.includes(lang.name)) continue;
  const { files, bytes } = gather(lang);
  if (!files.length) {
    rows.push({ name: lang.name, missing: true });
    continue;
  }
  for (const f of files) f.lines = peerLines(f.text);
  const list = files.map((f) => f.file).join(' ');
  // First use: fresh processes of ours (the median of a few, as the figure
  // is small beside a pass), cold and after the grammar was prepared as the
  // highlighting service prepares it ahead of requests (off the request's
  // path); and the peer's first grammar load.
  const cold = [];
  const warm = [];
  const prepareTimes = [];
  for (let k = 0; k < firstRuns; ++k) {
    const fresh = startDriver();
    const [firstPass, secondPass] = (await fresh.ask(`first ${lang.scope} ${list}`)).split(' ').map(Number);
    fresh.close();
    cold.push(firstPass - secondPass);
    const prepared = startDriver();
    const [prepareSeconds, preparedFirst, preparedSecond] = (await prepared.ask(`prepare ${preparedScopes} ${lang.scope} ${list}`)).split(' ').map(Number);
    prepared.close();
    warm.push(preparedFirst - preparedSecond);
    prepareTimes.push(prepareSeconds);
  }
  // (Processor time as well; the peer's grammars are loaded into this
  // process once, so this is its first use of the language.)
  const cpuSeconds = () => {
    const u = process.cpuUsage();
    return (u.user + u.system) / 1e6;
  };
  const peerLoad = cpuSeconds();
  const grammar = await registry.loadGrammar(lang.scope);
  peerPass(grammar, files, false);
  const peerLoadSeconds = cpuSeconds() - peerLoad;
  const peerSecondStart = cpuSeconds();
  peerPass(grammar, files, false);
  const peerSecond = cpuSeconds() - peerSecondStart;
  const same = await agreement(driver, grammar, lang, files);
  // Warm-up, then rounds alternating the engines.
  await driver.ask(`time ${lang.scope} 1 ${list}`);
  peerPass(grammar, files, true);
  const ours = [];
  const peerFull = [];
  const peerBinary = [];
  for (let r = 0; r < rounds; ++r) {
    peerFull.push(peerPass(grammar, files, false));
    ours.push(Number(await driver.ask(`time ${lang.scope} 1 ${list}`)));
    peerBinary.push(peerPass(grammar, files, true));
  }
  const { worst, under } = await worstFile(grammar, lang, files);
  const mb = bytes / 1e6;
  const oursRate = mb / median(ours);
  const peerRate = Math.max(mb / median(peerFull), mb / median(peerBinary));
  rows.push({
    name: lang.name,
    files: files.length,
    kb: bytes / 1024,
    same,
    ours: oursRate,
    peer: peerRate,
    ratio: oursRate / peerRate,
    firstExtraMs: median(cold) * 1000,
    prepareMs: median(prepareTimes) * 1000,
    preparedExtraMs: median(warm) * 1000,
    peerFirstExtraMs: (peerLoadSeconds - peerSecond) * 1000,
    worst,
    under,
  });
  const row = rows.at(-1);
  process.stderr.write(`${row.name}: ${row.ratio.toFixed(2)}x\n`);
}
driver.close();

const pad = (s, n) => String(s).padEnd(n);
const num = (v, n, d = 2) => v.toFixed(d).padStart(n);
console.log(`${pad('language', 11)} ${pad('files', 5)} ${pad('KB', 6)} ${pad('same scopes', 11)} ${pad('ours MB/s', 9)} ${pad('peer MB/s', 9)} ${pad('ratio', 6)} ${pad('first use +ms', 13)} ${pad('prepared: ms', 12)} ${pad('first +ms', 9)} peer first +ms`);
for (const r of rows) {
  if (r.missing) {
    console.log(`${pad(r.name, 11)} (no source files found on this machine)`);
    continue;
  }
  console.log(`${pad(r.name, 11)} ${num(r.files, 5, 0)} ${num(r.kb, 6, 0)} ${num(100 * r.same, 10, 3)}% ${num(r.ours, 9)} ${num(r.peer, 9)} ${num(r.ratio, 5)}x ${num(r.firstExtraMs, 13, 1)} ${num(r.prepareMs, 12, 1)} ${num(r.preparedExtraMs, 9, 1)} ${num(r.peerFirstExtraMs, 14, 1)}`);
}
console.log('Lowest ratio of a single file (files of at least ' + fileBytes + ' bytes, timed apart):');
for (const r of rows) {
  if (r.missing || !r.worst) continue;
  console.log(`${pad(r.name, 11)} ${num(r.worst.ratio, 5)}x  ${r.worst.file}`);
}
const under = rows.flatMap((r) => (r.missing ? [] : r.under.map((u) => ({ name: r.name, ...u }))));
console.log(`Single files under ${fileTarget}x: ${under.length ? '' : 'none'}`);
for (const u of under) console.log(`${pad(u.name, 11)} ${num(u.ratio, 5)}x  ${u.file}`);
console.log(`peer: vscode-textmate ${require('vscode-textmate/package.json').version}, vscode-oniguruma ${require('vscode-oniguruma/package.json').version}; ${rounds} rounds, medians`);
