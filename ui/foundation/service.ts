import { createClient, type SupabaseClient } from '@supabase/supabase-js';
import { hostServiceUrl } from './host';

// The local service is the default backend, so a fresh checkout runs without any account anywhere. Inside
// the host, the service it runs may listen elsewhere (its usual port held by another program); the host
// says where on the bridge before this module runs, so the client below is made for that address.
export const SERVICE_URL = hostServiceUrl() ?? (import.meta.env.VITE_SUPABASE_URL || 'http://127.0.0.1:54321');
export const SERVICE_KEY = import.meta.env.VITE_SUPABASE_PUBLISHABLE_KEY || 'sb_publishable_neugeut_local';

// The one client of the hosted service. The session lives in local storage, which the main and mini
// windows share, and is refreshed by the client itself. It is never read from the page address: the
// consent page's address carries another application's request, never a session.
export const supabase: SupabaseClient = createClient(SERVICE_URL, SERVICE_KEY, {
  auth: {
    persistSession: true,
    autoRefreshToken: true,
    detectSessionInUrl: false,
  },
});
