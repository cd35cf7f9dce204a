import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { Profile, ProfileChanges } from './profile';
import { readProfile, updateProfile } from './profileData';
import { isProfileLoading } from './routing';
import { errorSentence } from './serviceErrors';

export interface ProfileHolder {
  profile: Profile | null;
  loading: boolean;
  error: string | null;
  reload(): Promise<void>;
  update(changes: ProfileChanges): Promise<Profile>;
  setAutosave(flag: boolean): Promise<Profile>;
}

interface HolderState {
  owner: string | null;
  row: Profile | null;
  error: string | null;
  reading: boolean;
}

const ProfileContext = createContext<ProfileHolder | null>(null);

// Holds the signed-in user's `profiles` row for every screen. It reads the row whenever the user
// changes, and forgets it when nobody is signed in.
export function ProfileProvider({ userId, children }: { userId: string | null; children: ReactNode }) {
  const [state, setState] = useState<HolderState>({ owner: null, row: null, error: null, reading: false });
  // Answers of reads that were overtaken (another reload, another user) are dropped.
  const latestRead = useRef(0);

  // A row read for another user is never shown, even for the one render before the new read starts.
  const current: HolderState = state.owner === userId ? state : { owner: userId, row: null, error: null, reading: false };

  const reload = useCallback(async () => {
    if (userId === null) return;
    const ticket = ++latestRead.current;
    setState((previous) => ({
      owner: userId,
      row: previous.owner === userId ? previous.row : null,
      error: null,
      reading: true,
    }));
    let result: Awaited<ReturnType<typeof readProfile>>;
    try {
      result = await readProfile();
    } catch (error) {
      result = { ok: false, error: errorSentence('프로필을 불러오지 못했어요', error) };
    }
    if (ticket !== latestRead.current) return;
    setState(
      result.ok
        ? { owner: userId, row: result.row, error: null, reading: false }
        : { owner: userId, row: null, error: result.error, reading: false },
    );
  }, [userId]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const rowId = current.row?.id ?? userId;
  const update = useCallback(
    async (changes: ProfileChanges) => {
      if (rowId === null) throw new Error('저장하지 못했어요: 로그인이 필요해요');
      const row = await updateProfile(rowId, changes);
      setState((previous) => (previous.owner === userId ? { ...previous, row } : previous));
      return row;
    },
    [rowId, userId],
  );

  const setAutosave = useCallback((flag: boolean) => update({ autosave: flag }), [update]);

  const loading = isProfileLoading({
    userId,
    reading: current.reading,
    hasRow: current.row !== null,
    hasError: current.error !== null,
  });

  const holder = useMemo<ProfileHolder>(
    () => ({ profile: current.row, loading, error: current.error, reload, update, setAutosave }),
    [current.row, loading, current.error, reload, update, setAutosave],
  );
  return <ProfileContext.Provider value={holder}>{children}</ProfileContext.Provider>;
}

// The profile holder. Reading the profile anywhere outside the shell's holder is a programming error.
export function useProfile(): ProfileHolder {
  const holder = useContext(ProfileContext);
  if (holder === null) throw new Error('ProfileProvider 안에서만 쓸 수 있어요');
  return holder;
}
