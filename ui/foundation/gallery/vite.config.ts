import { fileURLToPath } from 'node:url';
import { defineConfig, loadConfigFromFile, mergeConfig } from 'vite';

// The gallery is for developers only, so the screens' own build never contains it. This build puts it
// beside the screens into a separate folder; the run command and the browser test serve that folder.
const at = (path: string) => fileURLToPath(new URL(path, import.meta.url));

export default defineConfig(async (env) => {
  const screens = await loadConfigFromFile(env, at('../../../vite.config.ts'));
  if (!screens) throw new Error('the screens build settings (vite.config.ts) are missing');
  return mergeConfig(screens.config, {
    root: at('../../'),
    build: {
      outDir: at('../../dist-gallery'),
      emptyOutDir: true,
      rollupOptions: {
        input: { index: at('../../index.html'), gallery: at('../../gallery.html') },
      },
    },
  });
});
