import './sidebar.css';
import { useEffect, useState, type ReactNode } from 'react';
import { signOut } from './auth';
import { cx } from './classes';
import { appInfo, isInHost, type AppInfo } from './host';
import { Mascot } from './Mascot';
import { honorificLabel } from './profile';
import { useProfile } from './ProfileProvider';
import type { PageEntry } from './screenRegistry';

// The window shell that draws the host's web views, by the platform the host was built for.
const SHELL_NAMES: ReadonlyMap<string, string> = new Map([
  ['linux', 'WebKitGTK'],
  ['windows', 'WebView2'],
]);

export function versionLine(info: AppInfo): string {
  return `${info.name} v${info.version} · ${info.os}`;
}

export function shellTooltip(info: AppInfo): string {
  return `${SHELL_NAMES.get(info.os) ?? '창 셸'} ${info.shellVersion}`;
}

function useAppInfo(): AppInfo | null {
  const [info, setInfo] = useState<AppInfo | null>(null);
  useEffect(() => {
    if (!isInHost()) return;
    let active = true;
    void appInfo().then((answer) => {
      if (active) setInfo(answer);
    });
    return () => {
      active = false;
    };
  }, []);
  return info;
}

export function NavIcon({ path }: { path: string }) {
  return (
    <svg
      className="sidebar__icon"
      width="20"
      height="20"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.8"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <path d={path} />
    </svg>
  );
}

export interface SidebarProps<Id extends string> {
  /** The pages in their order, from `ui/app`. */
  pages: readonly PageEntry<Id>[];
  current: Id;
  onSelect: (page: Id) => void;
  /** Drawn at the end of the version line (the update button); only shown inside the host. */
  versionAccessory?: ReactNode;
}

// The left column of the main layout. It holds no state of its own: the page comes from the shell,
// the names from the profile holder.
export function Sidebar<Id extends string>({ pages, current, onSelect, versionAccessory }: SidebarProps<Id>) {
  const { profile } = useProfile();
  const info = useAppInfo();
  const nickname = profile?.nickname?.trim() ? profile.nickname : '닉네임 없음';

  return (
    <aside className="sidebar">
      <div className="sidebar__brand">
        <Mascot name="master" variant="avatar" size={36} />
        <span className="sidebar__brand-name">느긋살이</span>
      </div>
      <nav className="sidebar__nav" aria-label="페이지">
        {pages.map((page) => {
          const active = page.id === current;
          return (
            <button
              key={page.id}
              type="button"
              className={cx('sidebar__item', active && 'is-active')}
              aria-current={active ? 'page' : undefined}
              onClick={() => onSelect(page.id)}
            >
              <NavIcon path={page.icon} />
              {page.label}
            </button>
          );
        })}
      </nav>
      <div className="sidebar__profile">
        <div className="sidebar__who">
          <span className="sidebar__nickname">{nickname}</span>
          <span className="sidebar__with">{honorificLabel(profile)}랑 함께</span>
        </div>
        <button type="button" className="sidebar__sign-out" onClick={() => void signOut()}>
          로그아웃
        </button>
      </div>
      {info ? (
        <div className="sidebar__version">
          <span title={shellTooltip(info)}>{versionLine(info)}</span>
          {versionAccessory}
        </div>
      ) : null}
    </aside>
  );
}
