/// <reference types="vite/client" />

// The hosted service's address and publishable key are fixed when the screens are built.
interface ImportMetaEnv {
  readonly VITE_SUPABASE_URL?: string;
  readonly VITE_SUPABASE_PUBLISHABLE_KEY?: string;
}
