package com.kestrava;

import java.util.Arrays;
import java.util.List;

/** A host method the core called, with the names and arguments of the host-call table. */
public final class HostCall {
  public final String method;
  public final String variant;
  public final boolean instance;
  public final boolean uiThread;
  /** Each argument: a String, or a String[] for an array argument. */
  public final List<Object> args;
  public final boolean delivered;
  /** The host method failed with this, or null. */
  public final String error;

  HostCall(String method, String variant, boolean instance, boolean uiThread, Object[] args, boolean delivered,
           String error) {
    this.method = method;
    this.variant = variant;
    this.instance = instance;
    this.uiThread = uiThread;
    this.args = List.of(args);
    this.delivered = delivered;
    this.error = error;
  }

  /** The argument at `index` as one string, or null when it is an array or missing. */
  public String text(int index) {
    return index < args.size() && args.get(index) instanceof String ? (String) args.get(index) : null;
  }

  @Override
  public String toString() {
    StringBuilder b = new StringBuilder(method).append('(');
    for (int i = 0; i < args.size(); ++i) {
      Object a = args.get(i);
      b.append(i == 0 ? "" : ", ").append(a instanceof String[] ? Arrays.toString((String[]) a) : String.valueOf(a));
    }
    return b.append(')').toString();
  }
}
