// Builds the screens for production into a scratch folder and reports how much JavaScript the first
// screen downloads (the entry chunk and everything it imports statically), gzipped, against the goal,
// and the chunks that are split out and fetched only when a page is first opened.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { build } from 'vite';

const GOAL_KIB = 150;
const repo = fileURLToPath(new URL('../../../', import.meta.url));
const outDir = mkdtempSync(join(tmpdir(), 'neugeut-bench-'));

try {
  await build({
    configFile: join(repo, 'vite.config.ts'),
    logLevel: 'warn',
    build: { outDir, manifest: true },
  });
  const manifest = JSON.parse(readFileSync(join(outDir, '.vite/manifest.json'), 'utf8'));
  const gzipKib = (file) => gzipSync(readFileSync(join(outDir, file)), { level: 9 }).length / 1024;

  // The entry and its static imports, followed transitively: what the browser loads before drawing.
  const initial = new Set();
  const visit = (key) => {
    const chunk = manifest[key];
    if (!chunk || initial.has(chunk.file)) return;
    initial.add(chunk.file);
    for (const imported of chunk.imports ?? []) visit(imported);
  };
  const entry = Object.keys(manifest).find((key) => manifest[key].isEntry);
  visit(entry);

  const initialKib = [...initial].reduce((sum, file) => sum + gzipKib(file), 0);
  const lazy = Object.values(manifest).filter((chunk) => chunk.file.endsWith('.js') && !initial.has(chunk.file));

  console.log(`initial JavaScript of the shell route: ${initialKib.toFixed(1)} KiB gzip (goal ≤ ${GOAL_KIB} KiB)`);
  for (const file of initial) console.log(`  initial  ${file}  ${gzipKib(file).toFixed(1)} KiB`);
  for (const chunk of lazy) console.log(`  on open  ${chunk.file}  ${gzipKib(chunk.file).toFixed(1)} KiB`);
  console.log(initialKib <= GOAL_KIB ? 'within the goal' : 'OVER the goal');
} finally {
  rmSync(outDir, { recursive: true, force: true });
}
