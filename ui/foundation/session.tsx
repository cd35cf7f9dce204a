import type { Session } from '@supabase/supabase-js';
import { createContext, useContext, useEffect, useState } from 'react';
import { supabase } from './service';

export type { Session };

export interface SessionState {
  session: Session | null;
  loading: boolean;
}

// Follows the service client's session: the stored one first, then every change (sign-in, refresh,
// sign-out here or in the other window). If the request for the stored session never answers, the
// first change ends the loading instead.
export function useSessionTracking(): SessionState {
  const [state, setState] = useState<SessionState>({ session: null, loading: true });
  useEffect(() => {
    let active = true;
    const settle = (session: Session | null) => {
      if (active) setState({ session, loading: false });
    };
    supabase.auth.getSession().then(
      ({ data }) => settle(data.session),
      () => settle(null),
    );
    const { data } = supabase.auth.onAuthStateChange((_event, session) => settle(session));
    return () => {
      active = false;
      data.subscription.unsubscribe();
    };
  }, []);
  return state;
}

export const SessionContext = createContext<Session | null>(null);

// The signed-in session (user id in `user.id`, access token in `access_token`). Every page and the
// mini window's screen are drawn only while there is one.
export function useSession(): Session {
  const session = useContext(SessionContext);
  if (session === null) throw new Error('로그인한 화면 안에서만 쓸 수 있어요');
  return session;
}
