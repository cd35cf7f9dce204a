import './shell.css';
import { Suspense, useEffect, useState } from 'react';
import { ConsentScreen } from './ConsentScreen';
import { HandoffScreen } from './HandoffScreen';
import { isInHost, windowLabel } from './host';
import { MainLayout } from './MainLayout';
import { PageBoundary } from './PageBoundary';
import { ProfileProvider, useProfile } from './ProfileProvider';
import type { ScreenRegistry } from './screenRegistry';
import { decideRoute, isMiniMode } from './routing';
import { ServiceNotice } from './ServiceNotice';
import { SessionContext, useSessionTracking } from './session';
import { SignInScreen } from './SignInScreen';

function currentAddress() {
  return { path: window.location.pathname, search: window.location.search };
}

// The address can change without a reload (history navigation); the route follows it.
function useAddress() {
  const [address, setAddress] = useState(currentAddress);
  useEffect(() => {
    const handlePopState = () => setAddress(currentAddress());
    window.addEventListener('popstate', handlePopState);
    return () => window.removeEventListener('popstate', handlePopState);
  }, []);
  return address;
}

// The root of every set of screens: it tracks the session and the profile and decides which screen
// fills the window.
export function Shell<Id extends string>({ screens }: { screens: ScreenRegistry<Id> }) {
  const { session, loading } = useSessionTracking();
  return (
    <SessionContext.Provider value={session}>
      <ProfileProvider userId={session?.user.id ?? null}>
        <Route sessionLoading={loading} signedIn={session !== null} screens={screens} />
        <ServiceNotice />
      </ProfileProvider>
    </SessionContext.Provider>
  );
}

interface RouteProps<Id extends string> {
  sessionLoading: boolean;
  signedIn: boolean;
  screens: ScreenRegistry<Id>;
}

function Route<Id extends string>({ sessionLoading, signedIn, screens }: RouteProps<Id>) {
  const profile = useProfile();
  const address = useAddress();
  const route = decideRoute({
    sessionLoading,
    signedIn,
    profileLoading: profile.loading,
    onboarded: Boolean(profile.profile?.onboarded_at),
    path: address.path,
    mini: isMiniMode({ search: address.search, inHost: isInHost(), label: windowLabel() }),
  });

  switch (route) {
    case 'blank':
      return null;
    case 'sign-in':
      return <SignInScreen />;
    case 'consent':
      return <ConsentScreen />;
    case 'handoff':
      return <HandoffScreen />;
    case 'mini':
      return (
        <PageBoundary>
          <Suspense fallback={null}>
            <screens.mini />
          </Suspense>
        </PageBoundary>
      );
    case 'main':
      return <MainLayout screens={screens} />;
  }
}
