/// <reference types="vite/client" />

// The hosted service's address and publishable key are fixed when the screens are built.
interface ImportMetaEnv {
  readonly VITE_SUPABASE_URL?: string;
  readonly VITE_SUPABASE_PUBLISHABLE_KEY?: string;
}

// Every Hangul syllable of the screens' own texts (typeface.ts makes it at build time).
declare module 'virtual:screen-characters' {
  const characters: string;
  export default characters;
}
