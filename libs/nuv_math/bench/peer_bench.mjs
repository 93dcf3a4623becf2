// Formula rendering beside the standard web typesetter (MathJax's TeX input
// and SVG output, from the npm registry), on the same corpus of formulas,
// alternating the two within one run. Started by peer_bench.sh, which
// installs the peer and builds math_peer_driver.
//
// Each round renders every formula once (display style on odd rounds) and
// serializes the SVG; the figures are medians over the rounds, in
// microseconds per formula, and their ratio.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) => (a.startsWith('--') ? [...pairs, [a.slice(2), all[i + 1]]] : pairs), []));
const rounds = Number(args.rounds ?? 6);
const driver = args.driver;
const require = createRequire(path.join(args.peer, 'index.js'));

const { mathjax } = require('mathjax-full/js/mathjax.js');
const { TeX } = require('mathjax-full/js/input/tex.js');
const { SVG } = require('mathjax-full/js/output/svg.js');
const { liteAdaptor } = require('mathjax-full/js/adaptors/liteAdaptor.js');
const { RegisterHTMLHandler } = require('mathjax-full/js/handlers/html.js');
const { AllPackages } = require('mathjax-full/js/input/tex/AllPackages.js');

const corpusFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'math-peer-')), 'corpus.txt');
execFileSync(driver, ['--corpus', corpusFile]);
const formulas = fs.readFileSync(corpusFile, 'utf8').split('\n').filter((l) => l.length > 0);

const adaptor = liteAdaptor();
RegisterHTMLHandler(adaptor);
// Glyph outlines defined once per formula and drawn by reference, as ours are.
const doc = mathjax.document('', { InputJax: new TeX({ packages: AllPackages }), OutputJax: new SVG({ fontCache: 'local' }) });

function peerRound(r) {
  const display = r % 2 === 1;
  let failed = 0;
  const start = process.hrtime.bigint();
  for (const f of formulas) {
    const node = doc.convert(f, { display });
    const svg = adaptor.outerHTML(node);
    if (svg.includes('data-mjx-error') || svg.includes('merror')) failed++;
  }
  const ns = Number(process.hrtime.bigint() - start);
  return { us: ns / formulas.length / 1000, failed };
}

function oursRound(r) {
  const out = execFileSync(driver, ['--rounds', '1', '--first-round', String(r)], { encoding: 'utf8' }).trim().split(' ');
  return { us: Number(out[0]) / 1000, failed: Number(out[1]) };
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

peerRound(1);  // warm-up: the JavaScript engine compiles the typesetter
peerRound(0);
const ours = [], peer = [];
let oursFailed = 0, peerFailed = 0;
for (let r = 0; r < rounds; ++r) {
  const a = oursRound(r), b = peerRound(r);
  ours.push(a.us);
  peer.push(b.us);
  oursFailed = Math.max(oursFailed, a.failed);
  peerFailed = Math.max(peerFailed, b.failed);
}
const o = median(ours), p = median(peer);
console.log(`formulas: ${formulas.length}, rounds: ${rounds} (text and display style alternating)`);
console.log(`ours: ${o.toFixed(2)} us/formula (refused: ${oursFailed})`);
console.log(`peer: ${p.toFixed(2)} us/formula (refused: ${peerFailed})`);
console.log(`ratio: ${(p / o).toFixed(1)}x`);
