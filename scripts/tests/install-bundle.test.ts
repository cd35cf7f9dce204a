import { execFileSync, spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, expect, it } from 'vitest';

const installer = fileURLToPath(new URL('../install-bundle.sh', import.meta.url));
const buildDir = process.env.NEUGEUT_BUILD_DIR ?? fileURLToPath(new URL('../../build', import.meta.url));
const dirs: string[] = [];
afterEach(() => dirs.splice(0).forEach((dir) => rmSync(dir, { recursive: true, force: true })));

function tempDir(): string {
  const dir = mkdtempSync(join(tmpdir(), 'install-bundle-'));
  dirs.push(dir);
  return dir;
}

const listed = new Map(
  /LIBRARY_PACKAGES="\n([\s\S]*?)\n"/
    .exec(readFileSync(installer, 'utf8'))![1]!
    .split('\n')
    .map((line) => line.split(' ') as [string, string]),
);

it('names a Debian package for every library the two programs link', () => {
  const programs = [join(buildDir, 'host/lib/neugeut-desktop'), join(buildDir, 'service/neugeut-service')];
  for (const program of programs) expect(existsSync(program), `${program} is built by the test command first`).toBe(true);
  const needed = programs.flatMap((program) =>
    [...execFileSync('readelf', ['-d', program], { encoding: 'utf8' }).matchAll(/Shared library: \[(.+?)\]/g)].map((m) => m[1]!),
  );
  expect(needed.length).toBeGreaterThan(10);
  expect([...new Set(needed)].filter((library) => !listed.has(library))).toEqual([]);
});

// A bundle folder whose programs "need" what the stand-in ldd says is missing.
function bundleMissing(libraries: string[]): { bundle: string; env: NodeJS.ProcessEnv } {
  const bundle = tempDir();
  mkdirSync(join(bundle, 'bin'));
  copyFileSync(installer, join(bundle, 'install.sh'));
  writeFileSync(join(bundle, 'bundle.json'), '{"kind":"bundle","version":"0.1.1"}');
  for (const name of ['neugeut-desktop', 'neugeut-service']) {
    writeFileSync(join(bundle, 'bin', name), '#!/bin/sh\n');
    chmodSync(join(bundle, 'bin', name), 0o755);
  }
  const tools = tempDir();
  writeFileSync(join(tools, 'ldd'), `#!/bin/sh\n${libraries.map((l) => `echo "\t${l} => not found"`).join('\n')}\n`);
  chmodSync(join(tools, 'ldd'), 0o755);
  const home = tempDir();
  return { bundle, env: { ...process.env, PATH: `${tools}:${process.env.PATH}`, HOME: home, XDG_DATA_HOME: join(home, 'data') } };
}

it('stops before copying anything and names the packages of the missing libraries', () => {
  const { bundle, env } = bundleMissing(['libboost_url.so.1.81.0', 'libdbusmenu-glib.so.4', 'libunheard.so.1']);
  const run = spawnSync('bash', [join(bundle, 'install.sh')], { env, encoding: 'utf8' });
  expect(run.status).toBe(1);
  expect(run.stderr).toContain('  libunheard.so.1');
  expect(run.stderr).toContain('Debian에서는: sudo apt install libboost-url1.81.0 libdbusmenu-glib4\n');
  expect(existsSync(join(env.XDG_DATA_HOME!, 'neugeut-desktop'))).toBe(false);
});

it('says on uninstall which of the user\'s folders it leaves, and how to remove them', () => {
  const { bundle, env } = bundleMissing([]);
  const out = execFileSync('bash', [join(bundle, 'install.sh'), '--uninstall'], { env, encoding: 'utf8' });
  expect(out).toContain(join(env.XDG_DATA_HOME!, 'neugeut'));
  expect(out).toContain(`rm -rf "${join(env.XDG_DATA_HOME!, 'neugeut')}" "${join(env.XDG_DATA_HOME!, 'app.neugeut.desktop')}"`);
});
