import type { ComponentPropsWithRef } from 'react';
import { cx } from './classes';

export interface TagProps extends ComponentPropsWithRef<'span'> {
  tone?: 'primary' | 'danger';
}

/** A small inline label; the danger tone never shrinks in a tight row. */
export function Tag({ tone = 'primary', className, ...rest }: TagProps) {
  return <span {...rest} className={cx('tag', tone === 'danger' && 'tag--danger', className)} />;
}
