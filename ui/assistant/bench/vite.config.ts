import { fileURLToPath } from 'node:url';
import { defineConfig, loadConfigFromFile, mergeConfig } from 'vite';

// The benchmark page is built with the screens' own settings, so it measures the code users get, but
// into a folder of its own: the screens' build never contains it.
const at = (path: string) => fileURLToPath(new URL(path, import.meta.url));

export default defineConfig(async (env) => {
  const screens = await loadConfigFromFile(env, at('../../../vite.config.ts'));
  if (!screens) throw new Error('the screens build settings (vite.config.ts) are missing');
  return mergeConfig(screens.config, {
    root: at('../../'),
    build: {
      emptyOutDir: true,
      rollupOptions: { input: { bench: at('./index.html') } },
    },
  });
});
