import type { ComponentPropsWithRef, ReactNode } from 'react';
import { cx } from './classes';

export const LOADING_TEXT = '불러오는 중…';

/** A box in the card colour; pages add their own classes. */
export function Card({ className, ...rest }: ComponentPropsWithRef<'div'>) {
  return <div {...rest} className={cx('card', className)} />;
}

export interface PageFrameProps {
  title: ReactNode;
  sub?: ReactNode;
  /** The wide variant for pages with charts and tables. */
  wide?: boolean;
  className?: string;
  children?: ReactNode;
}

/** The column every page of the main layout sits in: the header, then the page's own content. */
export function PageFrame({ title, sub, wide = false, className, children }: PageFrameProps) {
  return (
    <div className={cx('page', wide && 'page--wide', className)}>
      <header className="page__header">
        <h1 className="page__title">{title}</h1>
        {sub ? <p className="page__sub">{sub}</p> : null}
      </header>
      {children}
    </div>
  );
}

/** "불러오는 중…" in the subtitle style, for a page or list that is still loading. */
export function LoadingLine({ className }: { className?: string }) {
  return (
    <p className={cx('page__sub', className)} role="status">
      {LOADING_TEXT}
    </p>
  );
}

export interface CenterPageProps {
  /** Shown above the title, typically the mascot. */
  art?: ReactNode;
  title?: ReactNode;
  sub?: ReactNode;
  /** A row of buttons under the texts. */
  actions?: ReactNode;
  className?: string;
  children?: ReactNode;
}

/** A full-height column centred both ways, for screens with a single message. */
export function CenterPage({ art, title, sub, actions, className, children }: CenterPageProps) {
  return (
    <div className={cx('center-page', className)}>
      {art}
      {title ? <h1 className="center-page__title">{title}</h1> : null}
      {sub ? <p className="center-page__sub">{sub}</p> : null}
      {children}
      {actions ? <div className="center-page__actions">{actions}</div> : null}
    </div>
  );
}

export interface SectionCardProps {
  title: ReactNode;
  /** A short note at the right of the head row (a date, a percentage…). */
  meta?: ReactNode;
  metaClassName?: string;
  /** The summary line under the head. */
  sum?: ReactNode;
  /** The note shown when the section has nothing to show; it replaces the children. */
  empty?: ReactNode;
  className?: string;
  children?: ReactNode;
}

/** A card with a titled head row, used for each area on the dashboard and the pages. */
export function SectionCard({ title, meta, metaClassName, sum, empty, className, children }: SectionCardProps) {
  return (
    <section className={cx('card', 'interest', className)}>
      <div className="interest__head">
        <h2 className="interest__title">{title}</h2>
        {meta !== undefined && meta !== null ? (
          <span className={cx('interest__meta', metaClassName)}>{meta}</span>
        ) : null}
      </div>
      {sum !== undefined && sum !== null ? <p className="interest__sum">{sum}</p> : null}
      {empty ? <p className="interest__empty">{empty}</p> : children}
    </section>
  );
}

export interface StatProps {
  label: ReactNode;
  value: ReactNode;
  /** A smaller part after the value (a percentage after an amount). */
  small?: ReactNode;
  valueClassName?: string;
  className?: string;
}

/** A card with a label over a large figure. */
export function Stat({ label, value, small, valueClassName, className }: StatProps) {
  return (
    <div className={cx('card', 'stat', className)}>
      <span className="stat__label">{label}</span>
      <strong className={cx('stat__value', valueClassName)}>
        {value}
        {small !== undefined && small !== null ? <small> {small}</small> : null}
      </strong>
    </div>
  );
}
