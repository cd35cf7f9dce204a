import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build, preview, type PreviewServer } from 'vite';

// Servers for browser tests. Each test file starts its own on a free port and closes it afterwards,
// so test files never depend on a server someone left running.

export interface RunningServer {
  url: string;
  close(): Promise<void>;
}

const repo = fileURLToPath(new URL('../../../', import.meta.url));

async function start(server: PreviewServer, cleanup: () => void = () => undefined): Promise<RunningServer> {
  const url = server.resolvedUrls?.local[0];
  if (!url) throw new Error('preview server has no address');
  return {
    url,
    async close() {
      await server.close();
      cleanup();
    },
  };
}

/** Serves the screens as built by `vite build` (ui/dist). */
export async function serveBuiltScreens(): Promise<RunningServer> {
  const server = await preview({
    configFile: join(repo, 'vite.config.ts'),
    root: join(repo, 'ui'),
    logLevel: 'warn',
    preview: { host: '127.0.0.1', port: 0 },
  });
  return start(server);
}

/** Builds the screens together with the development gallery into a scratch folder and serves them. */
export async function serveGallery(): Promise<RunningServer> {
  const configFile = join(repo, 'ui/foundation/gallery/vite.config.ts');
  const outDir = mkdtempSync(join(tmpdir(), 'neugeut-gallery-'));
  await build({ configFile, logLevel: 'warn', build: { outDir } });
  const server = await preview({
    configFile,
    logLevel: 'warn',
    build: { outDir },
    preview: { host: '127.0.0.1', port: 0 },
  });
  return start(server, () => rmSync(outDir, { recursive: true, force: true }));
}
